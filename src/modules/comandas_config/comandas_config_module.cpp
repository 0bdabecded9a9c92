/*
 * Registers the comanda settings' repository, service and controller with the injector and maps
 * the route "/" to their page.
 */
#include "comandas_config/comandas_config_module.h"

#include "comandas_config/comandas_config_controller.h"
#include "comandas_config/comandas_config_page.h"
#include "records/comandas_config/comandas_config_service.h"

void ComandasConfigModule::binds(Injector &injector) const {
    injector.addFactory<IComandasConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<ComandasConfigRepositoryLocal>(); });
    injector.addFactory<IComandasConfigService>([](Injector &i) {
        return std::make_shared<ComandasConfigService>(i.get<IComandasConfigRepositoryLocal>());
    });
    injector.addFactory<ComandasConfigController>(
        [](Injector &) { return std::make_shared<ComandasConfigController>(); });
}

std::vector<Route> ComandasConfigModule::routes() const {
    return {
        Route::page(QStringLiteral("/"), [](Injector &i, const std::any &argumento) -> QWidget * {
            // The argument must hold exactly a `shared_ptr<ComandasConfigStore>`; any other type,
            // or no argument, makes the cast throw `std::bad_any_cast`. A null pointer passes the
            // cast but is refused by the controller's `load`, called in the page's constructor.
            return new ComandasConfigPage(
                i.get<ComandasConfigController>(),
                std::any_cast<std::shared_ptr<ComandasConfigStore>>(argumento));
        })};
}
