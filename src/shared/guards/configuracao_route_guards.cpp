/*
 * Decides whether a route may open by reading the stored scale configuration. A read ends in an
 * answer, with m_redirect set beforehand for the navigation to pick up, or in a failure that is
 * logged, shown and retried after a pause for as long as the router lives.
 */
#include "guards/configuracao_route_guards.h"

#include "core/router.h"
#include "logs/log_utils.h"
#include "records/leitura_registro.h"
#include "utils/async_guard.h"
#include "widgets/toast.h"

#include <QCoroTimer>

ConfiguracaoRouteGuards::ConfiguracaoRouteGuards(
    std::shared_ptr<IBalancaConfigService> balancaConfigService, QPointer<Router> router,
    std::chrono::milliseconds espera)
    : m_balancaConfigService(std::move(balancaConfigService))
    , m_router(std::move(router))
    , m_espera(espera) {}

QCoro::Task<bool> ConfiguracaoRouteGuards::canActivate(QString path) {
    Q_UNUSED(path);
    for (;;) {
        std::exception_ptr falha;
        try {
            const bool armazenada = m_balancaConfigService->getFirst().has_value();
            // Resets the target, since an earlier call on this guard may have left the password
            // route there.
            m_redirect = redirect;
            co_return armazenada;
        } catch (const RegistroInvalidoException &) {
            // Settings were stored: mending them is behind the password like any other change.
            m_redirect = redirectSenha;
            co_return false;
        } catch (...) {
            // C++ forbids co_await inside a handler, so the exception is carried out of it and the
            // pause happens below.
            falha = std::current_exception();
        }
        AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(falha));
        if (Toast::host()) {
            Toast::mostrar(mensagemFalhaLeitura);
        }
        co_await QCoro::sleepFor(m_espera);
        // Nobody is waiting any more (the window went): the refusal leads nowhere.
        if (!m_router) {
            m_redirect = redirectSenha;
            co_return false;
        }
    }
}

GuardMaker ConfiguracaoRouteGuards::maker() {
    return [](Injector &injector) -> std::shared_ptr<RouteGuard> {
        QPointer<Router> router;
        // Without a registered router the pointer stays null, so a failing read is tried once and
        // then refused after the pause.
        if (injector.has<Router>()) {
            router = injector.get<Router>().get();
        }
        return std::make_shared<ConfiguracaoRouteGuards>(injector.get<IBalancaConfigService>(),
                                                         router);
    };
}
