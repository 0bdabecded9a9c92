/*
 * Changes environment variables for a test and puts back the state each one had before its first
 * change, with the deployment settings reloaded after every change and again after the restore.
 */
#include "ambiente_teste.h"

#include "utils/deployment_settings.h"

AmbienteTeste::~AmbienteTeste() {
    for (auto it = m_anteriores.cbegin(); it != m_anteriores.cend(); ++it) {
        if (it.value()) {
            qputenv(it.key().constData(), *it.value());
        } else {
            qunsetenv(it.key().constData());
        }
    }
    DeploymentSettings::recarregar();
}

void AmbienteTeste::lembrar(const char *nome) {
    // A second change to the same name must not record the test's own value as the old one.
    if (!m_anteriores.contains(nome)) {
        m_anteriores.insert(nome, qEnvironmentVariableIsSet(nome)
                                      ? std::optional<QByteArray>(qgetenv(nome))
                                      : std::nullopt);
    }
}

void AmbienteTeste::definir(const char *nome, const QByteArray &valor) {
    lembrar(nome);
    qputenv(nome, valor);
    DeploymentSettings::recarregar();
}

void AmbienteTeste::remover(const char *nome) {
    lembrar(nome);
    qunsetenv(nome);
    DeploymentSettings::recarregar();
}
