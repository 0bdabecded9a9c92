/*
 * Wires the password screen into the injector and gives its routes: the page at "/" and the
 * settings module under "/configuracoes". Opening the page asks for the controller, whose factory
 * asks in turn for the service, the lockout and the waits.
 */
#include "autenticacao/autenticacao_module.h"

#include "autenticacao/autenticacao_controller.h"
#include "autenticacao/autenticacao_page.h"
#include "autenticacao/autenticacao_service.h"
#include "configuracao/configuracao_module.h"
#include "senha/bloqueio_senha.h"

namespace {

// Both factories read the waits here, so one registered value changes the service's time limit and
// the screen's timings together; with none, the struct's defaults apply.
AutenticacaoTempos tempos(Injector &injector) {
    return injector.has<AutenticacaoTempos>() ? *injector.get<AutenticacaoTempos>()
                                              : AutenticacaoTempos{};
}

} // namespace

void AutenticacaoModule::binds(Injector &injector) const {
    injector.addFactory<IAutenticacaoService>([](Injector &i) {
        return std::make_shared<AutenticacaoService>(i.get<FabricaHubAtendimento>(),
                                                     tempos(i).limiteVerificacao);
    });
    injector.addFactory<AutenticacaoController>([](Injector &i) {
        // Tests register a lockout with a clock of their own.
        std::shared_ptr<BloqueioSenha> bloqueio =
            i.has<BloqueioSenha>() ? i.get<BloqueioSenha>() : std::make_shared<BloqueioSenha>();
        return std::make_shared<AutenticacaoController>(i.get<IAutenticacaoService>(),
                                                        std::move(bloqueio), tempos(i));
    });
}

std::vector<Route> AutenticacaoModule::routes() const {
    return {
        Route::page(QStringLiteral("/"),
                    [](Injector &i, const std::any &) -> QWidget * {
                        // The page holds the router through a QPointer, which does not keep it
                        // alive and turns null when it is destroyed.
                        return new AutenticacaoPage(i.get<AutenticacaoController>(),
                                                    i.get<Router>().get());
                    }),
        Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes")),
    };
}
