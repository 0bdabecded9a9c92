#include "balanca_config/balanca_config_module.h"

#include "records/balanca_config/balanca_config_service.h"

void BalancaConfigModule::binds(Injector &injector) const {
    injector.addFactory<IBalancaConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<BalancaConfigRepositoryLocal>(); });
    injector.addFactory<IBalancaConfigService>([](Injector &i) {
        return std::make_shared<BalancaConfigService>(i.get<IBalancaConfigRepositoryLocal>());
    });
}
