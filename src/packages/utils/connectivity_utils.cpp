/*
 * Sends one GET to an address and turns the way it ended into either plain completion or a message
 * for the user. testarConexaoIp() awaits the reply, ResultadoRequisicao::de() reduces it to error,
 * text and status, and mensagemDeFalha() picks the message, which is thrown as a ConexaoException.
 * The mapping works on plain values, so it needs no live reply.
 */
#include "utils/connectivity_utils.h"

#include "rede.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

ConnectivityUtils::ResultadoRequisicao
ConnectivityUtils::ResultadoRequisicao::de(const QNetworkReply &reply) {
    ResultadoRequisicao resultado;
    // An answer too large to take still came from a server that answered: its status is all
    // a reachability test needs.
    resultado.erro = Rede::grandeDemais(reply) ? QNetworkReply::NoError : Rede::erroDe(reply);
    resultado.mensagemCliente = Rede::textoDoErro(reply);
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The attribute is invalid when no HTTP status was received. Leaving status empty then is how
    // mensagemDeFalha() tells an error answer from no answer.
    if (status.isValid()) {
        resultado.status = status.toInt();
        resultado.reasonPhrase =
            reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    }
    return resultado;
}

bool ConnectivityUtils::redeInalcancavel(const ResultadoRequisicao &resultado) {
    switch (resultado.erro) {
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        // Both mean "the network went away" in Qt's own words.
        return true;
    case QNetworkReply::UnknownNetworkError: {
        static const QString original = QStringLiteral("Network unreachable");
        // Looked up on each call, unlike the static original text, so a translator installed later
        // still counts.
        const QString traduzido =
            QCoreApplication::translate("QNativeSocketEngine", "Network unreachable");
        return resultado.mensagemCliente.compare(original, Qt::CaseInsensitive) == 0 ||
               resultado.mensagemCliente.compare(traduzido, Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}

std::optional<QString> ConnectivityUtils::mensagemDeFalha(const ResultadoRequisicao &resultado) {
    // 204 counts as success, 302 and 404 do not. A missing status also gives false, which is why
    // the next test checks for its presence again.
    const bool statusDeSucesso =
        resultado.status && *resultado.status >= 200 && *resultado.status < 300;
    if (resultado.status && !statusDeSucesso) {
        // HTTP/2 answers carry no reason phrase; the code is all there is to show then.
        return resultado.reasonPhrase.isEmpty() ? QString::number(*resultado.status)
                                                : resultado.reasonPhrase;
    }
    // Reached with a success status or with none, so a 200 does not settle the matter alone: the
    // error kind still decides.
    switch (Rede::classificarFalha(resultado.erro)) {
    case Rede::Falha::nenhuma:
        return std::nullopt;
    case Rede::Falha::tempoEsgotado:
        return QStringLiteral("Tempo limite de conexão excedido.");
    case Rede::Falha::outra:
        return QStringLiteral("Não foi possível se conectar com o servidor: ") +
               resultado.mensagemCliente;
    case Rede::Falha::conexao:
        // Only connection failures leave the switch; the lines below split them into no network
        // and no server.
        break;
    }
    if (redeInalcancavel(resultado)) {
        return QStringLiteral("Conexão com a internet indisponível.");
    }
    return QStringLiteral("Não foi possível se conectar com o servidor");
}

QCoro::Task<> ConnectivityUtils::testarConexaoIp(QString url, std::chrono::milliseconds limite) {
    QNetworkRequest request{QUrl(url)};
    // Reachability must be asked of the server, never answered from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    Rede::Resposta reply(Rede::gerenciador()->get(request));
    // Set before the await, while the request is under way; afterwards there would be nothing left
    // to bound.
    Rede::limitar(*reply, limite);
    co_await reply.get();
    const auto falha = mensagemDeFalha(ResultadoRequisicao::de(*reply));
    if (falha) {
        throw ConexaoException(*falha);
    }
}
