/*
 * Serves JSON snapshots of the visible windows over a local socket. Each accepted connection goes
 * to atender(), which cuts the input into lines and answers each one; estado() builds the reply by
 * walking the top-level widgets, and descrever() recurses through their visible children. Nothing
 * is cached, so a reply shows the widgets as they are when the request is handled. It all runs in
 * Qt's event loop, so a request waits while the application is busy. The probe owns its server and
 * sockets but only observes the router.
 */
#include "sonda_tela.h"

#include "core/router.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaProperty>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

namespace {

// A request is one short word; anything longer is not a client of this probe.
constexpr qint64 tamanhoMaximoPedido = 64;

// Encodes a rectangle as [x, y, width, height], so a 200 by 50 box at (10, 20) becomes
// [10,20,200,50].
QJsonArray retangulo(const QRect &r) {
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// Properties the widget's own classes declare (above QWidget's), as a page that paints its
// texts itself shows them.
QJsonObject propriedadesDeclaradas(const QWidget *w) {
    QJsonObject props;
    const QMetaObject *meta = w->metaObject();
    // Property indexes run from the base class down, and this count includes QObject's, so it is
    // the index of the first property added below QWidget. A plain QWidget has none and the loop
    // does not run. Properties of Qt's own subclasses, such as QLabel's, are reported too.
    const int inicio = QWidget::staticMetaObject.propertyCount();
    for (int i = inicio; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        switch (p.metaType().id()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::Double:
            props.insert(QString::fromLatin1(p.name()), QJsonValue::fromVariant(p.read(w)));
            break;
        // Other types are left out, even those Qt could convert, so a property that tests must see
        // has to be one of the four above.
        default:
            break;
        }
    }
    return props;
}

// The rows a list shows now (a drop-down's items are no widgets of their own), with their
// global places, so that a test clicks one as a user does.
QJsonArray itensVisiveis(const QAbstractItemView *vista) {
    QJsonArray itens;
    const QAbstractItemModel *modelo = vista->model();
    if (!modelo) {
        return itens;
    }
    const auto *lista = qobject_cast<const QListView *>(vista);
    // A QListView can show a model column other than 0, and reading column 0 would then give texts
    // that are not on screen. Other views are read at column 0 only.
    const int coluna = lista ? lista->modelColumn() : 0;
    const QRect area = vista->viewport()->rect();
    for (int linha = 0; linha < modelo->rowCount(vista->rootIndex()); ++linha) {
        const QModelIndex indice = modelo->index(linha, coluna, vista->rootIndex());
        const QRect r = vista->visualRect(indice);
        // A row without a valid rectangle is not laid out, and one outside the viewport is
        // scrolled away. A row cut by the edge still counts and is given with its full size, so
        // its centre may lie outside the visible area.
        if (!r.isValid() || !area.intersects(r)) {
            continue;
        }
        itens.append(
            QJsonObject{{QStringLiteral("texto"), indice.data(Qt::DisplayRole).toString()},
                        {QStringLiteral("geometria"),
                         retangulo(QRect(vista->viewport()->mapToGlobal(r.topLeft()), r.size()))}});
    }
    return itens;
}

QJsonObject descrever(const QWidget *w) {
    QJsonObject no;
    no.insert(QStringLiteral("classe"), QString::fromLatin1(w->metaObject()->className()));
    no.insert(QStringLiteral("nome"), w->objectName());
    // Global coordinates, so a client can aim at the widget without adding up its parents'
    // offsets.
    no.insert(QStringLiteral("geometria"),
              retangulo(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
    no.insert(QStringLiteral("visivel"), w->isVisible());
    no.insert(QStringLiteral("habilitado"), w->isEnabled());
    if (w->hasFocus()) {
        no.insert(QStringLiteral("foco"), true);
    }
    if (const auto *rotulo = qobject_cast<const QLabel *>(w)) {
        no.insert(QStringLiteral("texto"), rotulo->text());
    } else if (const auto *botao = qobject_cast<const QAbstractButton *>(w)) {
        no.insert(QStringLiteral("texto"), botao->text());
    } else if (const auto *campo = qobject_cast<const QLineEdit *>(w)) {
        // What a password field holds is never shown, here either.
        if (campo->echoMode() == QLineEdit::Normal) {
            no.insert(QStringLiteral("texto"), campo->text());
        }
    }
    // Not part of the chain above, because the rows go under a key of their own; a view without a
    // model gives an empty array.
    if (const auto *vista = qobject_cast<const QAbstractItemView *>(w)) {
        no.insert(QStringLiteral("itens"), itensVisiveis(vista));
    }
    const QJsonObject props = propriedadesDeclaradas(w);
    if (!props.isEmpty()) {
        no.insert(QStringLiteral("propriedades"), props);
    }
    // The recursion ends at widgets without visible children, and for those the "filhos" key is
    // absent rather than empty.
    QJsonArray filhos;
    for (const QObject *o : w->children()) {
        const auto *filho = qobject_cast<const QWidget *>(o);
        // Hidden parts and windows of their own (listed at the top) are left out.
        if (filho && filho->isVisible() && !filho->isWindow()) {
            filhos.append(descrever(filho));
        }
    }
    if (!filhos.isEmpty()) {
        no.insert(QStringLiteral("filhos"), filhos);
    }
    return no;
}

} // namespace

SondaTela::SondaTela(Router *router, QObject *parent)
    : QObject(parent)
    , m_servidor(new QLocalServer(this))
    , m_router(router) {
    // Only this user's processes may read the screen.
    m_servidor->setSocketOptions(QLocalServer::UserAccessOption);
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    connect(m_servidor, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_servidor->nextPendingConnection()) {
            atender(socket);
        }
    });
}

SondaTela *SondaTela::iniciarSeSolicitada(Router *router, QObject *parent) {
    const QString caminho = qEnvironmentVariable(variavelAmbiente);
    if (caminho.isEmpty()) {
        return nullptr;
    }
    auto *sonda = new SondaTela(router, parent);
    // An existing file at the path is not removed: the socket is simply not made.
    if (!sonda->escutar(caminho)) {
        QTextStream(stderr) << "sonda: " << caminho << ": " << sonda->erro() << Qt::endl;
        // Failure leaves no half-started probe on the parent; the error text is printed first
        // because it belongs to the server deleted here.
        delete sonda;
        return nullptr;
    }
    return sonda;
}

bool SondaTela::escutar(const QString &caminho) {
    return m_servidor->listen(caminho);
}

QString SondaTela::erro() const {
    return m_servidor->errorString();
}

// Takes the socket over from the server and ties it to this probe; it is deleted once the client
// disconnects. One connection may send many requests, answered in order.
void SondaTela::atender(QLocalSocket *socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Data may arrive in pieces or several lines at once: a partial line stays buffered until
        // the next readyRead, and complete ones are handled in this same pass.
        while (socket->canReadLine()) {
            // At most 64 bytes are taken per read, so a longer line is cut and each piece is
            // answered as a request of its own. Trimming also removes the line ending.
            const QByteArray pedido = socket->readLine(tamanhoMaximoPedido).trimmed();
            QJsonObject resposta;
            if (pedido == "estado") {
                resposta = estado();
            } else {
                resposta.insert(QStringLiteral("erro"), QStringLiteral("pedido desconhecido"));
            }
            socket->write(QJsonDocument(resposta).toJson(QJsonDocument::Compact) + '\n');
        }
        // What is left here has no line end yet. Over 64 bytes the connection is dropped, so that
        // a client that never ends its line cannot grow the buffer.
        if (socket->bytesAvailable() > tamanhoMaximoPedido) {
            socket->abort();
        }
    });
}

QJsonObject SondaTela::estado() const {
    QJsonObject estado;
    // The router pointer becomes null if the router is destroyed first; both paths are then empty
    // strings and the keys remain.
    estado.insert(QStringLiteral("rota"), m_router ? m_router->caminhoAtual() : QString());
    estado.insert(QStringLiteral("rotaFilha"),
                  m_router ? m_router->caminhoFilhoAtual() : QString());
    if (const QScreen *tela = QGuiApplication::primaryScreen()) {
        estado.insert(QStringLiteral("tela"), retangulo(tela->geometry()));
    }
    const QWidget *ativa = QApplication::activeWindow();
    estado.insert(QStringLiteral("janelaAtiva"),
                  ativa ? QString::fromLatin1(ativa->metaObject()->className()) : QString());
    QJsonArray janelas;
    // Dialogs and pop-ups are top-level widgets too, which is why descrever() skips child windows:
    // they would otherwise appear twice.
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) {
            continue;
        }
        QJsonObject janela = descrever(w);
        janela.insert(QStringLiteral("telaCheia"), w->isFullScreen());
        janela.insert(QStringLiteral("modal"), w->isModal());
        janelas.append(janela);
    }
    estado.insert(QStringLiteral("janelas"), janelas);
    return estado;
}
