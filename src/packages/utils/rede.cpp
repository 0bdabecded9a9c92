#include "rede.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace {

// Set on a reply that limitar ended.
constexpr char propriedadeTempoEsgotado[] = "quilora_tempoEsgotado";

bool tempoEsgotado(const QNetworkReply &reply) {
    return reply.property(propriedadeTempoEsgotado).toBool();
}

} // namespace

namespace Rede {

QNetworkAccessManager *gerenciador() {
    static QPointer<QNetworkAccessManager> instancia;
    if (!instancia) {
        instancia = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return instancia;
}

Falha classificarFalha(QNetworkReply::NetworkError erro) {
    switch (erro) {
    case QNetworkReply::NoError:
        return Falha::nenhuma;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Falha::tempoEsgotado;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return Falha::conexao;
    default:
        return Falha::outra;
    }
}

void limitar(QNetworkReply &reply, std::chrono::milliseconds limite) {
    // A child of the reply: it goes with the reply, and never fires for a finished one.
    auto *relogio = new QTimer(&reply);
    relogio->setSingleShot(true);
    QObject::connect(relogio, &QTimer::timeout, &reply, [resposta = &reply] {
        if (resposta->isRunning()) {
            resposta->setProperty(propriedadeTempoEsgotado, true);
            resposta->abort();
        }
    });
    QObject::connect(&reply, &QNetworkReply::finished, relogio, &QTimer::stop);
    relogio->start(limite);
}

QNetworkReply::NetworkError erroDe(const QNetworkReply &reply) {
    return tempoEsgotado(reply) ? QNetworkReply::TimeoutError : reply.error();
}

QString textoDoErro(const QNetworkReply &reply) {
    // The text Qt gives a socket operation that timed out.
    return tempoEsgotado(reply)
               ? QCoreApplication::translate("QAbstractSocket", "Socket operation timed out")
               : reply.errorString();
}

} // namespace Rede
