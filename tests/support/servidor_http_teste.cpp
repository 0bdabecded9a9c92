/*
 * Listens on a loopback port, gathers the bytes of each socket in a buffer of its own and cuts
 * complete HTTP requests off the front of that buffer. Each request is recorded, handed to the
 * answering step and only then announced by requisicaoRecebida, so a slot on that signal finds it
 * in the list. The keys of the buffer map are also the list of open sockets, which is what
 * fechar() walks. Qt signals drive all of it, so nothing is answered unless the owning thread runs
 * its event loop.
 */
#include "support/servidor_http_teste.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// Parses one request from the front of `buffer`; false while it is incomplete.
bool extrairRequisicao(QByteArray &buffer, ServidorHttpTeste::Requisicao &requisicao) {
    const qsizetype fimCabecalho = buffer.indexOf("\r\n\r\n");
    if (fimCabecalho < 0) {
        return false;
    }
    const QList<QByteArray> linhas = buffer.left(fimCabecalho).split('\n');
    ServidorHttpTeste::Requisicao nova;
    const QList<QByteArray> inicio = linhas.value(0).trimmed().split(' ');
    nova.metodo = inicio.value(0);
    nova.caminho = inicio.value(1);
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray linha = linhas.at(i).trimmed();
        const qsizetype doisPontos = linha.indexOf(':');
        if (doisPontos > 0) {
            nova.headers.insert(linha.left(doisPontos).trimmed().toLower(),
                                linha.mid(doisPontos + 1).trimmed());
        }
    }
    // Without a Content-Length the empty value converts to 0 and the request ends at the blank
    // line. With the header block ending at byte 40 and a length of 5, the body starts at 44 and
    // the buffer must hold 49 bytes.
    const qsizetype tamanhoCorpo = nova.headers.value("content-length").toLongLong();
    const qsizetype inicioCorpo = fimCabecalho + 4;
    if (buffer.size() < inicioCorpo + tamanhoCorpo) {
        return false;
    }
    nova.corpo = buffer.mid(inicioCorpo, tamanhoCorpo);
    // Bytes after this request stay in the buffer, so a second one that came in the same read is
    // found by the next call.
    buffer.remove(0, inicioCorpo + tamanhoCorpo);
    requisicao = std::move(nova);
    return true;
}

} // namespace

ServidorHttpTeste::ServidorHttpTeste(QObject *parent)
    : QObject(parent) {
    connect(&m_servidor, &QTcpServer::newConnection, this, &ServidorHttpTeste::aoConectar);
    m_servidor.listen(QHostAddress::LocalHost, 0);
}

ServidorHttpTeste::~ServidorHttpTeste() {
    fechar();
}

QUrl ServidorHttpTeste::url(const QString &caminho) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(porta()).arg(caminho));
}

void ServidorHttpTeste::definirResposta(Resposta resposta) {
    m_resposta = std::move(resposta);
}

void ServidorHttpTeste::definirManipulador(Manipulador manipulador) {
    m_manipulador = std::move(manipulador);
}

void ServidorHttpTeste::fechar() {
    m_servidor.close();
    // The keys are copied and the map emptied first, because abort() can emit disconnected, whose
    // handler removes entries from this same map.
    const auto sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void ServidorHttpTeste::aoConectar() {
    while (QTcpSocket *socket = m_servidor.nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { processar(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ServidorHttpTeste::processar(QTcpSocket *socket) {
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        return;
    }
    it->append(socket->readAll());
    Requisicao requisicao;
    // Asked again on each round: answering may abort the socket, which removes its buffer, and
    // operator[] would then insert a new empty one.
    while (m_buffers.contains(socket) && extrairRequisicao(m_buffers[socket], requisicao)) {
        m_requisicoes.append(requisicao);
        responder(socket, requisicao);
        Q_EMIT requisicaoRecebida();
    }
}

void ServidorHttpTeste::responder(QTcpSocket *socket, const Requisicao &requisicao) {
    const Resposta resposta = m_manipulador ? m_manipulador(requisicao) : m_resposta;
    const bool manterConexao = requisicao.header("connection").toLower() != "close";
    if (resposta.silencio) {
        return;
    }
    if (resposta.atraso.count() <= 0) {
        escrever(socket, resposta, manterConexao);
        return;
    }
    // With the socket as context object, the delayed answer is dropped if the socket is destroyed
    // before the time is up.
    QTimer::singleShot(resposta.atraso, socket, [socket, resposta, manterConexao] {
        escrever(socket, resposta, manterConexao);
    });
}

void ServidorHttpTeste::escrever(QTcpSocket *socket, const Resposta &resposta, bool manterConexao) {
    if (resposta.fecharSemResponder) {
        socket->abort();
        return;
    }
    QByteArray saida =
        "HTTP/1.1 " + QByteArray::number(resposta.status) + ' ' + resposta.reason + "\r\n";
    for (const auto &[nome, valor] : resposta.headers) {
        saida += nome + ": " + valor + "\r\n";
    }
    saida += "Content-Length: " + QByteArray::number(resposta.corpo.size()) + "\r\n";
    saida += manterConexao ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    saida += "\r\n" + resposta.corpo;
    socket->write(saida);
    // disconnectFromHost() closes only after the pending bytes are written, so the answer still
    // goes out whole.
    if (!manterConexao) {
        socket->disconnectFromHost();
    }
}
