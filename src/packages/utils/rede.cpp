#include "rede.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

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

} // namespace Rede
