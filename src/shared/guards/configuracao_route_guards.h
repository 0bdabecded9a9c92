#pragma once

#include "core/module.h"
#include "records/balanca_config/i_balanca_config_service.h"

#include <memory>

// The guard of the routes into weighing: they open only when a scale configuration is stored.
// Otherwise, or when the lookup fails, the navigation goes to the settings instead, so a freshly
// paired device lands there without the password.
class ConfiguracaoRouteGuards : public RouteGuard {
public:
    static inline const QString redirect = QStringLiteral("/configuracoes/");

    explicit ConfiguracaoRouteGuards(std::shared_ptr<IBalancaConfigService> balancaConfigService);

    QCoro::Task<bool> canActivate(QString path) override;
    QString redirectTo() const override { return redirect; }

    // The guard built from the registry of the module it guards.
    static GuardMaker maker();

private:
    bool _configBalanca();

    std::shared_ptr<IBalancaConfigService> m_balancaConfigService;
};
