#include "app/app_module.h"

#include "app/app_controller.h"
#include "configuracao/configuracao_module.h"
#include "guards/configuracao_route_guards.h"
#include "pesagem/pesagem_module.h"
#include "vinculacao/vinculacao_module.h"
#include "widgets/logo_widget.h"

namespace {

// Sends the start route on to the weighing until a start screen decides where to go.
class IrParaPesagem : public RouteGuard {
public:
    QCoro::Task<bool> canActivate(QString) override { co_return false; }
    QString redirectTo() const override { return QStringLiteral("/pesagem/"); }
};

} // namespace

std::vector<ModuleImport> AppModule::imports() const {
    return {importar<VinculacaoModule>(), importar<ConfiguracaoModule>(),
            importar<PesagemModule>()};
}

void AppModule::binds(Injector &injector) const {
    injector.addSingleton<AppController>(
        [](Injector &) { return std::make_shared<AppController>(); });
}

std::vector<Route> AppModule::routes() const {
    return {
        // Every return to the start goes to the weighing again, which loads the settings anew.
        Route{QStringLiteral("/"),
              [](Injector &, const std::any &) -> QWidget * { return new LogoWidget; },
              {},
              {[](Injector &) { return std::make_shared<IrParaPesagem>(); }},
              {}},
        Route::module<PesagemModule>(QStringLiteral("/pesagem"),
                                     {ConfiguracaoRouteGuards::maker()}),
        Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes")),
    };
}
