#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QWebSocketServer>

#include <optional>

class QTcpSocket;
class QWebSocket;

// The pairing service on loopback: accepts "ws://127.0.0.1:PORTA/api/v1/gerar-codigo/<digits>
// ?aplicativo=N" with the header "Chave" equal to its key (otherwise the handshake is refused
// with HTTP 401), sends a code on each connection and a new one on each "codigo-expirado", and on
// a command confirms the current code with the pairing data of one application. Each event is
// one line (`linha`).
class SimuladorVinculacao : public QObject {
    Q_OBJECT

public:
    SimuladorVinculacao(QString chave, int segundosExpiracao, QObject *parent = nullptr);

    // Listens on 127.0.0.1:`porta` (0: any free port). False with `erro()` when it cannot.
    bool ouvir(quint16 porta);
    quint16 porta() const { return m_tcp.serverPort(); }
    QString erro() const { return m_tcp.errorString(); }

    // Runs one command line; the error text when it is not valid.
    std::optional<QString> executarComando(const QString &comando);

    static QString ajudaComandos();
    static QString ajudaLinhas();

Q_SIGNALS:
    // One event, as written on standard output.
    void linha(const QString &texto);

private:
    void _novaConexaoTcp();
    void _novaConexaoWebSocket();
    void _enviarCodigo(QWebSocket *socket);
    void _receber(QWebSocket *socket, const QString &frame);
    std::optional<QString> _confirmar(int aplicativo, const QJsonObject &extras);

    QString m_chave;
    int m_segundosExpiracao;
    QTcpServer m_tcp;
    QWebSocketServer m_ws;
    // The newest connection: the one the commands confirm.
    QPointer<QWebSocket> m_atual;
    QHash<QWebSocket *, QString> m_cpfCnpj;
    int m_vinculacoes = 0;
};
