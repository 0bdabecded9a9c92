/*
 * Gives fixed answers without any server: two sample products, a connection that succeeds, and a
 * sale handed back as it was sent once a delay has passed.
 */
#pragma once

#include "hub/hub_atendimento.h"

#include <chrono>

// The test store's back-end: answers locally, stores nothing.
class HubAtendimentoMock : public HubAtendimento {
public:
    static constexpr std::chrono::milliseconds esperaEnvioPadrao{2000};

    // `esperaEnvio`: how long a sending takes; tests may shorten it.
    explicit HubAtendimentoMock(std::chrono::milliseconds esperaEnvio = esperaEnvioPadrao)
        : m_esperaEnvio(esperaEnvio) {}

    QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() override;
    // The record is copied only after the wait, so the caller must keep `atendimento` alive until
    // the task completes.
    QCoro::Task<AtendimentoEntity> enviarAtendimento(AtendimentoEntity &atendimento) override;
    // The test store stores nothing.
    QCoro::Task<ConsultaVenda> consultarVenda(QString codigoPedido,
                                              std::optional<qint64> txid) override {
        Q_UNUSED(codigoPedido);
        Q_UNUSED(txid);
        co_return ConsultaVenda{ConsultaVenda::Destino::ausente, std::nullopt};
    }
    QCoro::Task<> verificarSenha(QString senha) override;
    // Goes with verificarSenha, which completes for whatever text it gets; a real check there
    // would need false here.
    bool aceitaQualquerSenha() const override { return true; }
    QCoro::Task<bool> testarConexao(QString host, QString porta) override;
    QCoro::Task<> validarVinculacao(QString idVinculacao) override;
    QCoro::Task<> dispose() override;

private:
    std::chrono::milliseconds m_esperaEnvio;
};
