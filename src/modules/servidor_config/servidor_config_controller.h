/*
 * Thin QObject layer in front of the connection-test service: it shares ownership of the service
 * and keeps no state about a test, so one call does not affect another.
 */
#pragma once

#include "servidor_config/i_servidor_config_service.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

class ServidorConfigController : public QObject {
    Q_OBJECT

public:
    explicit ServidorConfigController(std::shared_ptr<IServidorConfigService> service,
                                      QObject *parent = nullptr);

    // Whether the back-end answers at the record's address (see IServidorConfigService).
    QCoro::Task<bool> testarConexao(VinculacaoEntity vinculacao);

private:
    std::shared_ptr<IServidorConfigService> m_service;
};
