#pragma once

#include "backends/trama_database.h"
#include "hub/hub_atendimento.h"

#include <memory>

// The back-end on the local management system's PostgreSQL database.
class HubAtendimentoTrama : public HubAtendimento {
public:
    explicit HubAtendimentoTrama(std::shared_ptr<IVinculacaoService> vinculacaoService);
    explicit HubAtendimentoTrama(std::shared_ptr<TramaDatabase> database);

    QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() override;
    QCoro::Task<AtendimentoEntity> enviarAtendimento(AtendimentoEntity &atendimento) override;
    QCoro::Task<ConsultaVenda> consultarVenda(QString codigoPedido,
                                              std::optional<qint64> txid) override;
    QCoro::Task<> verificarSenha(QString senha) override;
    QCoro::Task<bool> testarConexao(QString host, QString porta) override;
    QCoro::Task<> validarVinculacao(QString idVinculacao) override;
    QCoro::Task<> dispose() override;

private:
    // The operations keep their own reference, so a hub dropped while one runs is harmless.
    std::shared_ptr<TramaDatabase> m_db;
};
