#pragma once

#include "core/module.h"
#include "records/balanca_config/i_balanca_config_service.h"

#include <QPointer>

#include <chrono>
#include <memory>

class Router;

// The guard of the routes into weighing: they open only when a scale configuration is stored.
// With none stored, the navigation goes to the settings instead, so a freshly paired device lands
// there without the password. It fails closed: a stored record that cannot be read sends the
// device to the password first (the settings mend it), and a failing read (the file locked by
// another process, a disk error) is shown and tried again, never taken for "nothing stored".
class ConfiguracaoRouteGuards : public RouteGuard {
public:
    static inline const QString redirect = QStringLiteral("/configuracoes/");
    static inline const QString redirectSenha = QStringLiteral("/autenticacao/");
    static inline const QString mensagemFalhaLeitura =
        QStringLiteral("Não foi possível ler as configurações da balança. Tentando novamente...");

    // `router`: while it lives the guard keeps trying; `espera`: the pause between two tries.
    ConfiguracaoRouteGuards(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                            QPointer<Router> router = {},
                            std::chrono::milliseconds espera = std::chrono::seconds(2));

    QCoro::Task<bool> canActivate(QString path) override;
    QString redirectTo() const override { return m_redirect; }

    // The guard built from the registry of the module it guards.
    static GuardMaker maker();

private:
    std::shared_ptr<IBalancaConfigService> m_balancaConfigService;
    QPointer<Router> m_router;
    std::chrono::milliseconds m_espera;
    QString m_redirect = redirect;
};
