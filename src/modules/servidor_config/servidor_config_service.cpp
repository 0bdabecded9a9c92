/*
 * Tests a server address by asking the factory for a new hub and handing it the host and port,
 * with a missing value passed as an empty string.
 */
#include "servidor_config/servidor_config_service.h"

#include "utils/app_exception.h"

ServidorConfigService::ServidorConfigService(std::shared_ptr<FabricaHubAtendimento> fabricaHub)
    : m_fabricaHub(std::move(fabricaHub)) {
    if (!m_fabricaHub) {
        throw AppException(QStringLiteral("ServidorConfigService sem serviço de atendimento."));
    }
}

QCoro::Task<bool> ServidorConfigService::testarConexao(VinculacaoEntity vinculacao) {
    // This copy lives in the coroutine frame, so the factory outlasts the suspension.
    const std::shared_ptr<FabricaHubAtendimento> fabrica = m_fabricaHub;
    const std::shared_ptr<HubAtendimento> hub = co_await fabrica->newInstance();
    const bool conectou = co_await hub->testarConexao(vinculacao.host.value_or(QString()),
                                                      vinculacao.porta.value_or(QString()));
    co_return conectou;
}
