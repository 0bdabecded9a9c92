#pragma once

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A network printer of the test's own on loopback: keeps every byte of every connection.
class ImpressoraCaptura : public QObject {
public:
    ImpressoraCaptura() {
        m_relogio.start();
        if (!m_servidor.listen(QHostAddress::LocalHost)) {
            qFatal("loopback listen failed");
        }
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                ++conexoes;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { recebido += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    recebido += s->readAll();
                    ++encerradas;
                    encerradaEmMs = m_relogio.elapsed();
                    s->deleteLater();
                });
            }
        });
    }
    quint16 porta() const { return m_servidor.serverPort(); }
    QString conexao() const { return QStringLiteral("127.0.0.1:%1").arg(porta()); }
    // Milliseconds since the printer was created.
    qint64 agoraMs() const { return m_relogio.elapsed(); }

    QByteArray recebido;
    int conexoes = 0;
    int encerradas = 0;
    qint64 encerradaEmMs = -1;

private:
    QTcpServer m_servidor;
    QElapsedTimer m_relogio;
};
