/*
 * Plays the pairing service over a loopback WebSocket. Each client that connects gets an index,
 * and its URL, "Chave" header and received text frames are kept under it for the test to inspect.
 * Tests react through the aoConectar and aoReceber callbacks or push frames with enviar; codigo
 * and vinculacao build the event objects to send. It runs on the test's event loop.
 */
#include "support/servico_vinculacao_teste.h"

#include <QJsonDocument>
#include <QWebSocket>

ServicoVinculacaoTeste::ServicoVinculacaoTeste()
    : m_servidor(QStringLiteral("servico-teste"), QWebSocketServer::NonSecureMode) {
    connect(&m_servidor, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_servidor.nextPendingConnection()) {
            socket->setParent(this);
            // Size before appending, so the first connection is 0, the second 1.
            const int indice = static_cast<int>(m_conexoes.size());
            m_conexoes.append(
                Conexao{socket->requestUrl(), socket->request().rawHeader("Chave"), {}, socket});
            // Captures the index rather than a reference to the entry, which could move when the
            // list grows.
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, indice](const QString &frame) {
                        m_conexoes[indice].recebidos << frame;
                        // The frame is already stored, so quantos called from the callback counts
                        // it.
                        if (aoReceber) {
                            aoReceber(indice, frame);
                        }
                    });
            // Called last, so the callback can already use enviar with this index.
            if (aoConectar) {
                aoConectar(indice);
            }
        }
    });
}

bool ServicoVinculacaoTeste::ouvir() {
    return m_servidor.listen(QHostAddress::LocalHost, 0);
}

QString ServicoVinculacaoTeste::endereco(const QString &base) const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(porta()) + base;
}

int ServicoVinculacaoTeste::quantos(int conexao, const QString &evento) const {
    int n = 0;
    // An index with no connection yields an empty entry, hence 0.
    for (const QString &frame : m_conexoes.value(conexao).recebidos) {
        const QJsonObject objeto = QJsonDocument::fromJson(frame.toUtf8()).object();
        n += objeto.value(QStringLiteral("evento")).toString() == evento ? 1 : 0;
    }
    return n;
}

void ServicoVinculacaoTeste::enviar(int conexao, const QString &frame) {
    if (QWebSocket *socket = m_conexoes.value(conexao).socket) {
        socket->sendTextMessage(frame);
    }
}

void ServicoVinculacaoTeste::enviar(int conexao, const QJsonObject &objeto) {
    enviar(conexao, QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact)));
}

void ServicoVinculacaoTeste::fechar(int conexao) {
    // The entry stays in the list after closing, so other indices keep their meaning.
    if (QWebSocket *socket = m_conexoes.value(conexao).socket) {
        socket->close();
    }
}

// The expiry is sent in UTC with milliseconds: 12:00 at -03:00 goes out as 15:00:00.000Z.
QJsonObject ServicoVinculacaoTeste::codigo(const QString &codigo, const QDateTime &dataExpiracao) {
    return {
        {QStringLiteral("evento"), QStringLiteral("codigo")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("codigo"), codigo},
                                             {QStringLiteral("dataExpiracao"),
                                              dataExpiracao.toUTC().toString(Qt::ISODateWithMs)}}}};
}

QJsonObject ServicoVinculacaoTeste::vinculacao(const QJsonObject &data) {
    return {{QStringLiteral("evento"), QStringLiteral("vinculacao")},
            {QStringLiteral("data"), data}};
}
