/*
 * Registers how the scale settings' repository, service and controller are built, and the route
 * that joins a controller from the injector with the store being edited.
 */
#include "balanca_config/balanca_config_module.h"

#include "balanca_config/balanca_config_controller.h"
#include "balanca_config/balanca_config_page.h"
#include "records/balanca_config/balanca_config_service.h"

void BalancaConfigModule::binds(Injector &injector) const {
    injector.addFactory<IBalancaConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<BalancaConfigRepositoryLocal>(); });
    injector.addFactory<IBalancaConfigService>([](Injector &i) {
        return std::make_shared<BalancaConfigService>(i.get<IBalancaConfigRepositoryLocal>());
    });
    injector.addFactory<BalancaConfigController>(
        [](Injector &) { return std::make_shared<BalancaConfigController>(); });
}

std::vector<Route> BalancaConfigModule::routes() const {
    return {
        Route::page(QStringLiteral("/"), [](Injector &i, const std::any &argumento) -> QWidget * {
            // The store travels in the route's argument, which must hold exactly a
            // std::shared_ptr<BalancaConfigStore>: any other type, or an empty argument, makes
            // std::any_cast throw.
            return new BalancaConfigPage(
                i.get<BalancaConfigController>(),
                std::any_cast<std::shared_ptr<BalancaConfigStore>>(argumento));
        })};
}
