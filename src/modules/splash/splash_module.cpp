/*
 * Wires the start screen to the two modules it can lead to. The controller is built from services
 * taken from the injector, and the page at "/" receives that controller. Weighing and pairing are
 * mounted under "/pesagem" and "/vincular", the prefixes the controller navigates to.
 */
#include "splash/splash_module.h"

#include "core/router.h"
#include "guards/configuracao_route_guards.h"
#include "hub/hub_atendimento.h"
#include "pesagem/pesagem_module.h"
#include "pesagem/pesagem_service.h"
#include "splash/splash_controller.h"
#include "splash/splash_page.h"
#include "vinculacao/vinculacao_module.h"

namespace {

// Registered waits win over the defaults. The controller and the page both get theirs here, so
// they follow the same set.
SplashTempos tempos(Injector &injector) {
    return injector.has<SplashTempos>() ? *injector.get<SplashTempos>() : SplashTempos{};
}

} // namespace

std::vector<ModuleImport> SplashModule::imports() const {
    return {importar<VinculacaoModule>(), importar<PesagemModule>()};
}

void SplashModule::binds(Injector &injector) const {
    injector.addFactory<SplashController>([](Injector &i) {
        // The router is passed as a QPointer, so the controller does not keep it alive.
        return std::make_shared<SplashController>(
            i.get<IVinculacaoService>(), i.get<IPesagemService>(), i.get<FabricaHubAtendimento>(),
            QPointer<Router>(i.get<Router>().get()), tempos(i));
    });
}

std::vector<Route> SplashModule::routes() const {
    return {Route::page(QStringLiteral("/"),
                        [](Injector &i, const std::any &) -> QWidget * {
                            return new SplashPage(i.get<SplashController>(), tempos(i));
                        }),
            Route::module<PesagemModule>(QStringLiteral("/pesagem"),
                                         {ConfiguracaoRouteGuards::maker()}),
            Route::module<VinculacaoModule>(QStringLiteral("/vincular"))};
}
