#pragma once

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <optional>

// A network printer of the test's own on loopback: keeps every byte of every connection. With
// `status` set it also answers the real-time status requests (DLE EOT 1, 2, 4) of a connection
// that opens with them, byte for byte, instead of keeping them as ticket bytes.
class ImpressoraCaptura : public QObject {
public:
    // Answers to DLE EOT 1, 2 and 4 (fixed bits 0x12 set, bit 7 clear).
    static QByteArray statusPronta() { return QByteArray("\x12\x12\x12", 3); }
    static QByteArray statusSemPapel() { return QByteArray("\x1a\x32\x72", 3); }
    static QByteArray statusPoucoPapel() { return QByteArray("\x12\x12\x1e", 3); }
    static QByteArray statusTampaAberta() { return QByteArray("\x1a\x16\x12", 3); }
    static QByteArray statusOffline() { return QByteArray("\x1a\x12\x12", 3); }

    ImpressoraCaptura() {
        m_relogio.start();
        if (!m_servidor.listen(QHostAddress::LocalHost)) {
            qFatal("loopback listen failed");
        }
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                ++conexoes;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { ler(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    ler(s);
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
    // The three status bytes answered; none: status requests are kept like any byte.
    std::optional<QByteArray> status;
    // Status requests answered so far.
    int pedidosStatus = 0;

private:
    void ler(QTcpSocket *s) {
        if (!s->isOpen()) {
            return;
        }
        QByteArray bytes = s->readAll();
        if (!status || !(s->property("status").toBool() || bytes.startsWith("\x10\x04"))) {
            recebido += bytes;
            return;
        }
        s->setProperty("status", true);
        for (qsizetype i = 0; i + 2 < bytes.size(); i += 3) {
            if (bytes[i] != '\x10' || bytes[i + 1] != '\x04') {
                continue;
            }
            const char n = bytes[i + 2];
            const qsizetype indice = n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : -1;
            if (indice >= 0 && s->state() == QAbstractSocket::ConnectedState) {
                s->write(status->mid(indice, 1));
                ++pedidosStatus;
            }
        }
    }

    QTcpServer m_servidor;
    QElapsedTimer m_relogio;
};
