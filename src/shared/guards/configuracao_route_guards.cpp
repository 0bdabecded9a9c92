#include "guards/configuracao_route_guards.h"

ConfiguracaoRouteGuards::ConfiguracaoRouteGuards(
    std::shared_ptr<IBalancaConfigService> balancaConfigService)
    : m_balancaConfigService(std::move(balancaConfigService)) {}

QCoro::Task<bool> ConfiguracaoRouteGuards::canActivate(QString path) {
    Q_UNUSED(path);
    co_return _configBalanca();
}

bool ConfiguracaoRouteGuards::_configBalanca() {
    try {
        return m_balancaConfigService->getFirst().has_value();
    } catch (...) {
        // An unreadable record counts as none.
        return false;
    }
}

GuardMaker ConfiguracaoRouteGuards::maker() {
    return [](Injector &injector) -> std::shared_ptr<RouteGuard> {
        return std::make_shared<ConfiguracaoRouteGuards>(injector.get<IBalancaConfigService>());
    };
}
