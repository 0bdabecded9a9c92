#include "rede.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace {

// Set on a reply that limitar ended.
constexpr char propriedadeTempoEsgotado[] = "quilora_tempoEsgotado";
constexpr char propriedadeGrandeDemais[] = "quilora_grandeDemais";
constexpr char propriedadeTamanhoMaximo[] = "quilora_tamanhoMaximo";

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

void limitar(QNetworkReply &reply, std::chrono::milliseconds limite, qint64 tamanhoMaximo) {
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
    reply.setProperty(propriedadeTamanhoMaximo, tamanhoMaximo);
    // `total` is the announced length (-1 when none): a body that says it is too large is not
    // waited for.
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &reply,
                     [resposta = &reply, tamanhoMaximo](qint64 recebidos, qint64 total) {
                         if ((recebidos > tamanhoMaximo || total > tamanhoMaximo) &&
                             resposta->isRunning()) {
                             resposta->setProperty(propriedadeGrandeDemais, true);
                             resposta->abort();
                         }
                     });
}

bool grandeDemais(const QNetworkReply &reply) {
    // A body that came whole before its progress was seen is too large all the same.
    const QVariant maximo = reply.property(propriedadeTamanhoMaximo);
    return reply.property(propriedadeGrandeDemais).toBool() ||
           (maximo.isValid() && reply.bytesAvailable() > maximo.toLongLong());
}

QNetworkReply::NetworkError erroDe(const QNetworkReply &reply) {
    if (grandeDemais(reply)) {
        return QNetworkReply::UnknownContentError;
    }
    return tempoEsgotado(reply) ? QNetworkReply::TimeoutError : reply.error();
}

QString textoDoErro(const QNetworkReply &reply) {
    if (grandeDemais(reply)) {
        return QStringLiteral("A resposta do servidor passou do limite de 1 MiB.");
    }
    // The text Qt gives a socket operation that timed out.
    return tempoEsgotado(reply)
               ? QCoreApplication::translate("QAbstractSocket", "Socket operation timed out")
               : reply.errorString();
}

QString textoCortado(const QString &texto) {
    if (texto.size() <= tamanhoMaximoTextoErro) {
        return texto;
    }
    return texto.left(tamanhoMaximoTextoErro) + QStringLiteral(" [...]");
}

} // namespace Rede
