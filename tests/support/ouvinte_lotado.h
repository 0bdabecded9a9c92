#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

// A loopback listener whose accept queue is full: further connections hang (the system drops
// their SYN) until the client gives up, as with a printer that does not answer.
class OuvinteLotado {
public:
    OuvinteLotado() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof(endereco);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&endereco), tamanho);
        ::listen(m_fd, 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
        porta = ntohs(endereco.sin_port);
        // Fill the queue; the first connection is taken, later ones stay pending.
        for (int i = 0; i < 2; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QHostAddress::LocalHost, porta);
            s->waitForConnected(300);
            m_ocupantes.push_back(std::move(s));
        }
    }
    ~OuvinteLotado() { ::close(m_fd); }
    OuvinteLotado(const OuvinteLotado &) = delete;
    OuvinteLotado &operator=(const OuvinteLotado &) = delete;

    QString conexao() const { return QStringLiteral("127.0.0.1:%1").arg(porta); }

    quint16 porta = 0;

private:
    int m_fd = -1;
    std::vector<std::unique_ptr<QTcpSocket>> m_ocupantes;
};
