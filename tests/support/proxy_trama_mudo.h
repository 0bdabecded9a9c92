#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

// A TCP relay on 127.0.0.1 between the product and the PostgreSQL server of the tests that falls
// silent on command: the first statement whose text contains a given piece stops everything on
// its connection, both ways, while both sockets stay open. To the product the server accepted,
// logged it in and then never answered again; to the server the client went quiet (a dropped
// network path: even the product's closing never reaches it). Every other connection, later
// ones included, is relayed as it is. It can also "stop the server": every connection dropped in
// the middle of what it was doing and new ones turned away, while the real server keeps running
// for the other tests. Runs on the test's event loop.
//
//     ProxyTramaMudo proxy(servidor.host(), servidor.porta().toUShort());
//     proxy.emudecerEm("INSERT INTO atendimento_item", ProxyTramaMudo::Silencio::antesDoServidor);
//     ... the product connects to 127.0.0.1:proxy.porta() ...
class ProxyTramaMudo : public QObject {
    Q_OBJECT

public:
    enum class Silencio {
        // The statement never reaches the server.
        antesDoServidor,
        // The server receives and runs the statement; its answer never comes back.
        depoisDoServidor,
    };

    ProxyTramaMudo(QString hostServidor, quint16 portaServidor);
    ~ProxyTramaMudo() override;

    bool escutando() const { return m_servidor.isListening(); }
    quint16 porta() const { return m_servidor.serverPort(); }

    // The next statement (simple query or parse message) containing `trecho` silences its
    // connection; once only.
    void emudecerEm(QByteArray trecho, Silencio quando);
    // Whether that statement came.
    bool emudeceu() const { return m_emudeceu; }

    // Drops every connection at once and turns new ones away until `iniciar`.
    void parar();
    void iniciar() { m_parado = false; }

private:
    struct Ligacao;

    void aoConectar();
    void doCliente(Ligacao &ligacao);
    void doServidor(Ligacao &ligacao);
    // Forwards the complete messages at the front of the client's pending bytes, up to a
    // silencing statement.
    void encaminhar(Ligacao &ligacao);
    void encerrar(Ligacao *ligacao);

    QString m_hostServidor;
    quint16 m_portaServidor;
    QTcpServer m_servidor;
    QList<Ligacao *> m_ligacoes;
    QByteArray m_trecho;
    Silencio m_quando = Silencio::antesDoServidor;
    bool m_emudeceu = false;
    bool m_parado = false;
};
