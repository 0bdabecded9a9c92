/*
 * Declares the service that tests a pairing's host and port through a hub made by the factory it
 * is given.
 */
#pragma once

#include "hub/hub_atendimento.h"
#include "servidor_config/i_servidor_config_service.h"

#include <memory>

class ServidorConfigService : public IServidorConfigService {
public:
    explicit ServidorConfigService(std::shared_ptr<FabricaHubAtendimento> fabricaHub);

    QCoro::Task<bool> testarConexao(VinculacaoEntity vinculacao) override;

private:
    std::shared_ptr<FabricaHubAtendimento> m_fabricaHub;
};
