#include "vinculacao/vinculacao_module.h"

#include "pairing/api_vinculacao.h"
#include "records/vinculacao/vinculacao_service.h"
#include "vinculacao/conclusao_vinculacao.h"
#include "vinculacao/vinculacao_controller.h"

void VinculacaoModule::binds(Injector &injector) const {
    injector.addFactory<IVinculacaoRepository>(
        [](Injector &) { return std::make_shared<VinculacaoRepository>(); });
    injector.addFactory<IVinculacaoService>([](Injector &i) {
        return std::make_shared<VinculacaoService>(i.get<IVinculacaoRepository>());
    });
    injector.addFactory<IApiVinculacao>(
        [](Injector &) { return std::make_shared<ApiVinculacao>(); });
    injector.addFactory<VinculacaoController>([](Injector &i) {
        return std::make_shared<VinculacaoController>(i.get<IApiVinculacao>());
    });
    injector.addFactory<ConclusaoVinculacao>([](Injector &i) {
        return std::make_shared<ConclusaoVinculacao>(i.get<IVinculacaoService>(),
                                                     i.get<IConfiguracaoService>());
    });
}
