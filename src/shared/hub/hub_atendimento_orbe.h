#pragma once

#include "backends/orbe_cloud_api.h"
#include "backends/quilora_encrypter_aes.h"
#include "hub/hub_atendimento.h"

#include <QJsonObject>

#include <memory>

// The back-end of a device paired with the cloud application: every operation is one request
// of the cloud API (or of the local server that serves it).
class HubAtendimentoOrbe : public HubAtendimento {
public:
    // A client configured from the pairing record that `vinculacaoService` holds now.
    explicit HubAtendimentoOrbe(std::shared_ptr<IVinculacaoService> vinculacaoService);
    explicit HubAtendimentoOrbe(std::shared_ptr<OrbeCloudApi> api);
    HubAtendimentoOrbe(std::shared_ptr<OrbeCloudApi> api, QuiloraEncrypterAes encrypter);

    QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() override;
    QCoro::Task<AtendimentoEntity> enviarAtendimento(AtendimentoEntity &atendimento) override;
    QCoro::Task<> verificarSenha(QString senha) override;
    std::chrono::milliseconds limiteVerificacaoSenha() const override {
        return m_api->limites().requisicao;
    }
    QCoro::Task<bool> testarConexao(QString host, QString porta) override;
    QCoro::Task<> validarVinculacao(QString idVinculacao) override;
    QCoro::Task<> dispose() override;

    // A product of the cloud's product object.
    static ProdutoEntity produtoDe(const QJsonObject &objeto);
    // The body of POST "/QuiloraAtendimento/atendimento/".
    static QJsonObject corpoAtendimento(const AtendimentoEntity &atendimento);

private:
    std::shared_ptr<OrbeCloudApi> m_api;
    QuiloraEncrypterAes m_encrypter;
};
