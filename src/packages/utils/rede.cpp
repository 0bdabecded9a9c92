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

} // namespace Rede
