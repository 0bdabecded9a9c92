#pragma once

#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback port on which nothing listens.
inline QString portaFechadaTeste() {
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    const quint16 porta = servidor.serverPort();
    servidor.close();
    return QString::number(porta);
}

// A loopback server that takes every connection and never answers.
class ServidorMudo : public QTcpServer {
public:
    ServidorMudo() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                m_conexoes << s;
            }
        });
    }

private:
    QList<QTcpSocket *> m_conexoes;
};
