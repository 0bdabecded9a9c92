/*
 * Decides kiosk mode from one deployment setting, trimmed and lowercased first: " SIM " turns it
 * on, blank or other text leaves it off.
 */
#include "utils/modo_quiosque.h"

#include "utils/deployment_settings.h"

namespace ModoQuiosque {

bool ativo() {
    const QString valor = DeploymentSettings::instance()
                              .obterOuVazio(DeploymentSettings::Chave::Quiosque)
                              .trimmed()
                              .toLower();
    return valor == QLatin1String("1") || valor == QLatin1String("sim") ||
           valor == QLatin1String("true");
}

} // namespace ModoQuiosque
