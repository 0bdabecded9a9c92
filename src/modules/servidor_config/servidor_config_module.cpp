/*
 * Registers the connection-test service and its controller with the injector and maps the root
 * route to the settings page. Dependencies are resolved inside the factories when they run, so the
 * order of the two registrations does not matter.
 */
#include "servidor_config/servidor_config_module.h"

#include "servidor_config/servidor_config_controller.h"
#include "servidor_config/servidor_config_page.h"
#include "servidor_config/servidor_config_service.h"

void ServidorConfigModule::binds(Injector &injector) const {
    injector.addFactory<IServidorConfigService>([](Injector &i) {
        return std::make_shared<ServidorConfigService>(i.get<FabricaHubAtendimento>());
    });
    injector.addFactory<ServidorConfigController>([](Injector &i) {
        return std::make_shared<ServidorConfigController>(i.get<IServidorConfigService>());
    });
}

std::vector<Route> ServidorConfigModule::routes() const {
    return {
        Route::page(QStringLiteral("/"), [](Injector &i, const std::any &argumento) -> QWidget * {
            // The argument must hold exactly this shared_ptr type, or any_cast throws; the page
            // then edits the caller's own record.
            return new ServidorConfigPage(
                i.get<ServidorConfigController>(),
                std::any_cast<std::shared_ptr<VinculacaoEntity>>(argumento));
        })};
}
