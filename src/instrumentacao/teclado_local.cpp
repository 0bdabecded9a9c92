/*
 * Turns lines from a local socket into key events for the widget that has the focus. atender()
 * splits each line into command and text, and digitar() queues a press and a release per
 * character, then Enter. The events are delivered only when control returns to the event loop, so
 * the "ok" may be sent before the application has reacted to the keys.
 */
#include "teclado_local.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QWidget>

namespace {

// A card's number and the command's word; anything longer is not a client of this keyboard.
constexpr qint64 tamanhoMaximoPedido = 64;

} // namespace

TecladoLocal::TecladoLocal(QObject *parent)
    : QObject(parent)
    , m_servidor(new QLocalServer(this)) {
    // Only this user's processes may type into the station.
    m_servidor->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_servidor, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_servidor->nextPendingConnection()) {
            atender(socket);
        }
    });
}

TecladoLocal *TecladoLocal::iniciarSeSolicitado(QObject *parent) {
    const QString caminho = qEnvironmentVariable(variavelAmbiente);
    if (caminho.isEmpty()) {
        return nullptr;
    }
    auto *teclado = new TecladoLocal(parent);
    if (!teclado->escutar(caminho)) {
        QTextStream(stderr) << "teclado: " << caminho << ": " << teclado->erro() << Qt::endl;
        delete teclado;
        return nullptr;
    }
    return teclado;
}

bool TecladoLocal::escutar(const QString &caminho) {
    return m_servidor->listen(caminho);
}

QString TecladoLocal::erro() const {
    return m_servidor->errorString();
}

bool TecladoLocal::digitar(const QString &texto) {
    // The target is chosen once per text, so all its keys go to the same widget even if the focus
    // moves while they wait in the queue.
    QWidget *destino = QApplication::focusWidget();
    if (destino == nullptr) {
        destino = QApplication::activeWindow();
    }
    if (destino == nullptr) {
        return false;
    }
    const auto tecla = [destino](int codigo, const QString &caractere) {
        // Posted events must be on the heap: the queue takes ownership and deletes them after
        // delivery.
        QCoreApplication::postEvent(
            destino, new QKeyEvent(QEvent::KeyPress, codigo, Qt::NoModifier, caractere));
        QCoreApplication::postEvent(
            destino, new QKeyEvent(QEvent::KeyRelease, codigo, Qt::NoModifier, caractere));
    };
    for (const QChar c : texto) {
        // Qt's key codes of the printable Latin characters are their upper-case code points.
        tecla(c.toUpper().unicode(), QString(c));
    }
    // Enter goes last, so the receiver has the whole text when it arrives.
    tecla(Qt::Key_Return, QStringLiteral("\r"));
    return true;
}

void TecladoLocal::atender(QLocalSocket *socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        while (socket->canReadLine()) {
            const QString pedido =
                QString::fromUtf8(socket->readLine(tamanhoMaximoPedido)).trimmed();
            // Only the first space separates, so "digitar 12 34" gives the command "digitar" and
            // the text "12 34". A bare "digitar" leaves the text empty and is refused.
            const QString comando = pedido.section(u' ', 0, 0);
            const QString texto = pedido.section(u' ', 1);
            if (comando != QLatin1String("digitar") || texto.isEmpty()) {
                socket->write("erro pedido desconhecido\n");
            } else if (!digitar(texto)) {
                socket->write("erro nada com o foco do teclado\n");
            } else {
                socket->write("ok\n");
            }
        }
        // Checked after the complete lines are consumed, so only an unfinished line counts towards
        // the limit.
        if (socket->bytesAvailable() > tamanhoMaximoPedido) {
            socket->abort();
        }
    });
}
