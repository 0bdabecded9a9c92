/*
 * Answers the connection test by handing the pairing record to the hub factory, without which the
 * service cannot be built: the constructor throws on null.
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
    co_return co_await FabricaHubAtendimento::testarConexao(m_fabricaHub, vinculacao);
}
