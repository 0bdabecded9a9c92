/*
 * Forwards a connection test to the service, which the constructor requires to be non-null.
 */
#include "servidor_config/servidor_config_controller.h"

#include "utils/app_exception.h"

ServidorConfigController::ServidorConfigController(std::shared_ptr<IServidorConfigService> service,
                                                   QObject *parent)
    : QObject(parent)
    , m_service(std::move(service)) {
    if (!m_service) {
        throw AppException(QStringLiteral("ServidorConfigController sem serviço."));
    }
}

QCoro::Task<bool> ServidorConfigController::testarConexao(VinculacaoEntity vinculacao) {
    // Held in the coroutine frame, so the service outlives a controller destroyed during the wait.
    const std::shared_ptr<IServidorConfigService> service = m_service;
    const bool conectou = co_await service->testarConexao(std::move(vinculacao));
    co_return conectou;
}
