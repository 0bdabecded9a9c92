#include "comandas_config/comandas_config_module.h"

#include "records/comandas_config/comandas_config_service.h"

void ComandasConfigModule::binds(Injector &injector) const {
    injector.addFactory<IComandasConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<ComandasConfigRepositoryLocal>(); });
    injector.addFactory<IComandasConfigService>([](Injector &i) {
        return std::make_shared<ComandasConfigService>(i.get<IComandasConfigRepositoryLocal>());
    });
}
