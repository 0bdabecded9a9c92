#include "support/proxy_trama_mudo.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {

// Codes of the requests a client may send before its startup message (SSL, GSSAPI encryption,
// cancel): each is an untyped message like the startup message itself.
constexpr quint32 codigoSsl = 80877103;
constexpr quint32 codigoGss = 80877104;
constexpr quint32 codigoCancelamento = 80877102;

quint32 inteiro(const QByteArray &bytes, qsizetype posicao) {
    return qFromBigEndian<quint32>(bytes.constData() + posicao);
}

// The SQL text of a simple query ('Q': the text) or a parse message ('P': a statement name,
// then the text); empty for any other message.
QByteArray textoDoComando(char tipo, const QByteArray &corpo) {
    if (tipo == 'Q') {
        return corpo.left(corpo.indexOf('\0'));
    }
    if (tipo == 'P') {
        const qsizetype inicio = corpo.indexOf('\0') + 1;
        return corpo.mid(inicio, corpo.indexOf('\0', inicio) - inicio);
    }
    return {};
}

} // namespace

struct ProxyTramaMudo::Ligacao {
    QTcpSocket *cliente = nullptr;
    QTcpSocket *servidor = nullptr;
    // Client bytes not yet forwarded: whole messages only go on.
    QByteArray pendente;
    bool iniciada = false;
    // Silenced: nothing goes either way any more (after the statement itself, with
    // depoisDoServidor).
    bool mudo = false;
    // depoisDoServidor: the client's bytes still reach the server, the answers do not return.
    bool soIda = false;
};

ProxyTramaMudo::ProxyTramaMudo(QString hostServidor, quint16 portaServidor)
    : m_hostServidor(std::move(hostServidor))
    , m_portaServidor(portaServidor) {
    connect(&m_servidor, &QTcpServer::newConnection, this, &ProxyTramaMudo::aoConectar);
    m_servidor.listen(QHostAddress::LocalHost, 0);
}

ProxyTramaMudo::~ProxyTramaMudo() {
    m_servidor.close();
    const QList<Ligacao *> ligacoes = m_ligacoes;
    for (Ligacao *ligacao : ligacoes) {
        encerrar(ligacao);
    }
}

void ProxyTramaMudo::emudecerEm(QByteArray trecho, Silencio quando) {
    m_trecho = std::move(trecho);
    m_quando = quando;
    m_emudeceu = false;
}

void ProxyTramaMudo::parar() {
    m_parado = true;
    const QList<Ligacao *> ligacoes = m_ligacoes;
    for (Ligacao *ligacao : ligacoes) {
        encerrar(ligacao);
    }
}

void ProxyTramaMudo::aoConectar() {
    while (QTcpSocket *cliente = m_servidor.nextPendingConnection()) {
        if (m_parado) {
            cliente->abort();
            cliente->deleteLater();
            continue;
        }
        auto *ligacao = new Ligacao;
        ligacao->cliente = cliente;
        ligacao->servidor = new QTcpSocket(this);
        m_ligacoes.append(ligacao);
        connect(cliente, &QTcpSocket::readyRead, this, [this, ligacao] { doCliente(*ligacao); });
        connect(ligacao->servidor, &QTcpSocket::readyRead, this,
                [this, ligacao] { doServidor(*ligacao); });
        connect(ligacao->servidor, &QTcpSocket::connected, this, [this, ligacao] {
            // What the client sent while the server's connection was being made.
            encaminhar(*ligacao);
        });
        // A silenced connection keeps its other side open: the closing is lost too.
        const auto fechou = [this, ligacao] {
            if (!ligacao->mudo && !ligacao->soIda) {
                encerrar(ligacao);
            }
        };
        connect(cliente, &QTcpSocket::disconnected, this, fechou);
        connect(ligacao->servidor, &QTcpSocket::disconnected, this, fechou);
        ligacao->servidor->connectToHost(m_hostServidor, m_portaServidor);
    }
}

void ProxyTramaMudo::doCliente(Ligacao &ligacao) {
    ligacao.pendente += ligacao.cliente->readAll();
    encaminhar(ligacao);
}

void ProxyTramaMudo::doServidor(Ligacao &ligacao) {
    const QByteArray bytes = ligacao.servidor->readAll();
    if (!ligacao.mudo && !ligacao.soIda) {
        ligacao.cliente->write(bytes);
    }
}

void ProxyTramaMudo::encaminhar(Ligacao &ligacao) {
    if (ligacao.servidor->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    while (!ligacao.mudo) {
        QByteArray &p = ligacao.pendente;
        qsizetype tamanho = 0;
        const bool tipada = ligacao.iniciada;
        if (!tipada) {
            // Untyped: length (itself included), then the protocol or request code.
            if (p.size() < 8) {
                return;
            }
            tamanho = inteiro(p, 0);
            const quint32 codigo = inteiro(p, 4);
            if (codigo != codigoSsl && codigo != codigoGss && codigo != codigoCancelamento) {
                ligacao.iniciada = true;
            }
        } else {
            // Typed: one byte of type, then the length (itself included).
            if (p.size() < 5) {
                return;
            }
            tamanho = 1 + qsizetype(inteiro(p, 1));
        }
        if (p.size() < tamanho) {
            return;
        }
        const QByteArray mensagem = p.left(tamanho);
        p.remove(0, tamanho);
        if (tipada && !ligacao.soIda && !m_trecho.isEmpty() && !m_emudeceu &&
            textoDoComando(mensagem.at(0), mensagem.mid(5)).contains(m_trecho)) {
            m_emudeceu = true;
            if (m_quando == Silencio::antesDoServidor) {
                ligacao.mudo = true;
                return;
            }
            ligacao.soIda = true;
        }
        ligacao.servidor->write(mensagem);
    }
}

void ProxyTramaMudo::encerrar(Ligacao *ligacao) {
    if (!m_ligacoes.removeOne(ligacao)) {
        return;
    }
    ligacao->cliente->disconnect(this);
    ligacao->servidor->disconnect(this);
    ligacao->cliente->abort();
    ligacao->servidor->abort();
    ligacao->cliente->deleteLater();
    ligacao->servidor->deleteLater();
    delete ligacao;
}
