#include "app/app_module.h"

#include "app/app_controller.h"
#include "guards/configuracao_route_guards.h"
#include "pesagem/pesagem_module.h"
#include "vinculacao/vinculacao_module.h"
#include "widgets/logo_widget.h"

std::vector<ModuleImport> AppModule::imports() const {
    return {importar<VinculacaoModule>(), importar<PesagemModule>()};
}

void AppModule::binds(Injector &injector) const {
    injector.addSingleton<AppController>(
        [](Injector &) { return std::make_shared<AppController>(); });
}

std::vector<Route> AppModule::routes() const {
    return {
        // Until the start screen decides where to go, the logo.
        Route::page(QStringLiteral("/"),
                    [](Injector &, const std::any &) -> QWidget * { return new LogoWidget; }),
        Route::module<PesagemModule>(QStringLiteral("/pesagem"),
                                     {ConfiguracaoRouteGuards::maker()}),
    };
}
