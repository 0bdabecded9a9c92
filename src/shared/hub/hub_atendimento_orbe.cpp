/*
 * Turns the hub's operations into JSON requests through a shared OrbeCloudApi client, then maps
 * the replies to entities and some of the client's exceptions to the hub's own. The methods that
 * post or get copy the shared pointer before their first co_await, so the client outlives a hub
 * destroyed meanwhile. A sale goes through corpoAtendimento to post, and the number in the reply
 * is written back into the caller's record. testarConexao stands apart: it tries the address it is
 * given and uses neither the client nor the encrypter.
 */
#include "hub/hub_atendimento_orbe.h"

#include "logs/log_utils.h"
#include "utils/connectivity_utils.h"

#include <QJsonValue>

HubAtendimentoOrbe::HubAtendimentoOrbe(std::shared_ptr<IVinculacaoService> vinculacaoService)
    : HubAtendimentoOrbe(std::make_shared<OrbeCloudApi>(std::move(vinculacaoService))) {}

HubAtendimentoOrbe::HubAtendimentoOrbe(std::shared_ptr<OrbeCloudApi> api)
    : HubAtendimentoOrbe(std::move(api), QuiloraEncrypterAes()) {}

HubAtendimentoOrbe::HubAtendimentoOrbe(std::shared_ptr<OrbeCloudApi> api,
                                       QuiloraEncrypterAes encrypter)
    : m_api(std::move(api))
    , m_encrypter(std::move(encrypter)) {}

// Absent fields fall back instead of failing: an empty object gives an empty description and id,
// price 0 and 3 decimal places. buscarProduto relies on this when the reply has no "produtoLivre".
ProdutoEntity HubAtendimentoOrbe::produtoDe(const QJsonObject &objeto) {
    ProdutoEntity produto;
    produto.descricao = objeto.value(QStringLiteral("descricao")).toString();
    produto.precoVenda = objeto.value(QStringLiteral("precoVenda")).toDouble(0.0);
    const QJsonValue id = objeto.value(QStringLiteral("idProdutoVendido"));
    // Goes through QVariant because QJsonValue::toString() gives an empty text for a number; this
    // way both 42 and "42" become "42".
    produto.idExterno = id.isUndefined() || id.isNull() ? QString() : id.toVariant().toString();
    // The 3 also applies when the value is not a whole JSON number: 2 gives 2, while 2.5 or "2"
    // gives 3.
    produto.casasDecimaisUnidade = objeto.value(QStringLiteral("numeroCasasDecimais")).toInt(3);
    return produto;
}

QJsonObject HubAtendimentoOrbe::corpoAtendimento(const AtendimentoEntity &atendimento) {
    QJsonObject corpo;
    corpo.insert(QStringLiteral("idProduto"), atendimento.produto.idExterno);
    corpo.insert(QStringLiteral("valorProduto"), atendimento.produto.precoVenda);
    corpo.insert(QStringLiteral("qtd"), atendimento.qtd);
    corpo.insert(QStringLiteral("valorVenda"), atendimento.precoFinal);
    // A sale without a number still sends the key, with an explicit null, so the body has the same
    // keys for every sale.
    corpo.insert(QStringLiteral("numeroAtendimento"),
                 atendimento.numeroAtendimento ? QJsonValue(*atendimento.numeroAtendimento)
                                               : QJsonValue(QJsonValue::Null));
    corpo.insert(QStringLiteral("idVinculacao"), atendimento.idVinculacao);
    return corpo;
}

QCoro::Task<std::optional<ProdutoVendidoEntity>> HubAtendimentoOrbe::buscarProduto() {
    // The client is kept alive by the coroutine, whatever happens to this hub meanwhile.
    const std::shared_ptr<OrbeCloudApi> api = m_api;
    const QJsonObject resposta = co_await api->get();
    // Missing or null: the establishment has no product for the scale (a null one would be
    // priced 0 and refuse every plate).
    if (!resposta.value(QStringLiteral("produtoPesado")).isObject()) {
        co_return std::nullopt;
    }
    ProdutoVendidoEntity produto;
    produto.produtoPesado = produtoDe(resposta.value(QStringLiteral("produtoPesado")).toObject());
    produto.produtoLivre = produtoDe(resposta.value(QStringLiteral("produtoLivre")).toObject());
    co_return produto;
}

QCoro::Task<AtendimentoEntity>
HubAtendimentoOrbe::enviarAtendimento(AtendimentoEntity &atendimento) {
    const std::shared_ptr<OrbeCloudApi> api = m_api;
    // The body carries no identifier of the sale: the header does, for a server that knows it.
    std::optional<QJsonObject> resposta;
    // Only a missing answer becomes AtendimentoIncertoException, since the sale may or may not
    // have been stored; other exceptions pass through unchanged. The caller's record is written
    // after post returns, so a failure leaves it as it was.
    try {
        resposta = co_await api->post(corpoAtendimento(atendimento),
                                      QStringLiteral("/QuiloraAtendimento/atendimento/"),
                                      atendimento.codigoPedido.toUtf8());
    } catch (const OrbeSemRespostaException &e) {
        throw AtendimentoIncertoException(e.message());
    }
    // Stays empty when there is no reply body, or when the number is missing or null. The
    // assignment below then clears what the record had: a sale sent with "12" and answered with {}
    // comes back with no number.
    std::optional<QString> numero;
    if (resposta) {
        const QJsonValue valor = resposta->value(QStringLiteral("numeroAtendimento"));
        if (!valor.isUndefined() && !valor.isNull()) {
            numero = valor.toVariant().toString();
        }
    }
    atendimento.numeroAtendimento = numero;
    // An explicit copy: g++ 12 moves from a reference parameter named in co_return, which
    // would empty the caller's record.
    const AtendimentoEntity copia = atendimento;
    co_return copia;
}

QCoro::Task<> HubAtendimentoOrbe::verificarSenha(QString senha) {
    const std::shared_ptr<OrbeCloudApi> api = m_api;
    QJsonObject corpo;
    corpo.insert(QStringLiteral("senha"), m_encrypter.encrypt(senha));
    // The reply is not looked at: returning normally means the password was accepted, so a refusal
    // has to arrive as an exception from post.
    co_await api->post(corpo, QStringLiteral("/QuiloraConfig/senha/"));
}

QCoro::Task<bool> HubAtendimentoOrbe::testarConexao(QString host, QString porta) {
    // co_await is not allowed inside a catch handler, so the error is kept here and logged after
    // the block. The result is therefore true or an exception, never false.
    std::exception_ptr falha;
    try {
        co_await ConnectivityUtils::testarConexaoIp(QStringLiteral("http://") + host +
                                                    QLatin1Char(':') + porta);
    } catch (...) {
        falha = std::current_exception();
    }
    if (!falha) {
        co_return true;
    }
    co_await LogUtils::saveLog(falha);
    throw OrbeCloudException(QStringLiteral("Falha ao realizar conexão com o servidor, verifique a "
                                            "configuração e tente novamente.\nErro: ") +
                             mensagemDoErro(falha));
}

QCoro::Task<> HubAtendimentoOrbe::validarVinculacao(QString idVinculacao) {
    const std::shared_ptr<OrbeCloudApi> api = m_api;
    QJsonObject corpo;
    corpo.insert(QStringLiteral("idVinculacao"), idVinculacao);
    // Only AutenticacaoException is read as "not paired"; any other failure leaves the method as
    // it is, so a caller can tell the two apart.
    bool negado = false;
    try {
        co_await api->post(corpo, QStringLiteral("/QuiloraVinculacao/Validar"));
    } catch (const AutenticacaoException &) {
        negado = true;
    }
    if (negado) {
        throw NaoVinculadoException();
    }
}

QCoro::Task<> HubAtendimentoOrbe::dispose() {
    co_return;
}
