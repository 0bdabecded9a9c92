#include "vinculacao/vinculacao_module.h"

#include "records/vinculacao/vinculacao_service.h"

void VinculacaoModule::binds(Injector &injector) const {
    injector.addFactory<IVinculacaoRepository>(
        [](Injector &) { return std::make_shared<VinculacaoRepository>(); });
    injector.addFactory<IVinculacaoService>([](Injector &i) {
        return std::make_shared<VinculacaoService>(i.get<IVinculacaoRepository>());
    });
}
