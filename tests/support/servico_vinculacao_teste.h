#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>

class QWebSocket;

// A pairing service written here, apart from the project's stand-in: it records what each
// connection asked for (address, "Chave" header) and sent, and answers as the test tells it.
class ServicoVinculacaoTeste : public QObject {
    Q_OBJECT

public:
    struct Conexao {
        QUrl url;
        QByteArray chave;
        QStringList recebidos;
        QPointer<QWebSocket> socket;
    };

    ServicoVinculacaoTeste();

    // Listens on 127.0.0.1, any free port.
    bool ouvir();
    quint16 porta() const { return m_servidor.serverPort(); }
    // "ws://127.0.0.1:PORTA" + `base`.
    QString endereco(const QString &base = QStringLiteral("/api/v1")) const;

    const QList<Conexao> &conexoes() const { return m_conexoes; }
    int quantos(int conexao, const QString &evento) const;

    // Called on each new connection and on each text frame received.
    std::function<void(int conexao)> aoConectar;
    std::function<void(int conexao, const QString &frame)> aoReceber;

    void enviar(int conexao, const QString &frame);
    void enviar(int conexao, const QJsonObject &objeto);
    void fechar(int conexao);

    static QJsonObject codigo(const QString &codigo, const QDateTime &dataExpiracao);
    static QJsonObject vinculacao(const QJsonObject &data);

private:
    QWebSocketServer m_servidor;
    QList<Conexao> m_conexoes;
};
