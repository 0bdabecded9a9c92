/*
 * Wires the printer settings into the application: it binds the ticket service, the settings'
 * repository and service and the page's controller, and gives the route that opens the page on the
 * store passed as its argument.
 */
#include "impressora_config/impressora_config_module.h"

#include "comprovante/comprovante_service.h"
#include "impressora_config/impressora_config_controller.h"
#include "impressora_config/impressora_config_page.h"
#include "records/impressora_config/impressora_config_service.h"
#include "vinculacao/vinculacao_module.h"

std::vector<ModuleImport> ImpressoraConfigModule::imports() const {
    // The controller's factory asks for IVinculacaoService, which binds() does not register
    // itself.
    return {importar<VinculacaoModule>()};
}

void ImpressoraConfigModule::binds(Injector &injector) const {
    injector.addFactory<IComprovanteService>(
        [](Injector &) { return std::make_shared<ComprovanteService>(); });
    injector.addFactory<IImpressoraConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<ImpressoraConfigRepositoryLocal>(); });
    injector.addFactory<IImpressoraConfigService>([](Injector &i) {
        return std::make_shared<ImpressoraConfigService>(i.get<IImpressoraConfigRepositoryLocal>());
    });
    // One controller serves successive openings of the page, so its device list and flags outlast
    // a page and load() has to put in the new store.
    injector.addSingleton<ImpressoraConfigController>([](Injector &i) {
        // Device folders of its own only where a test registered them.
        const ImpressoraConfigController::Dispositivos dispositivos =
            i.has<ImpressoraConfigController::Dispositivos>()
                ? *i.get<ImpressoraConfigController::Dispositivos>()
                : ImpressoraConfigController::Dispositivos{};
        return std::make_shared<ImpressoraConfigController>(
            i.get<IComprovanteService>(), i.get<IVinculacaoService>(), dispositivos);
    });
}

std::vector<Route> ImpressoraConfigModule::routes() const {
    return {
        Route::page(QStringLiteral("/"), [](Injector &i, const std::any &argumento) -> QWidget * {
            // The argument must hold exactly this shared_ptr type, or any_cast throws
            // std::bad_any_cast; a null pointer passes the cast and is refused by the page's
            // constructor.
            return new ImpressoraConfigPage(
                i.get<ImpressoraConfigController>(),
                std::any_cast<std::shared_ptr<ImpressoraConfigStore>>(argumento));
        })};
}
