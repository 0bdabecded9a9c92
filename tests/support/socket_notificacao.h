/*
 * Binds a Unix datagram socket at a path and stamps each message read from it with the
 * milliseconds since construction. proxima() does the polling and reading, while esperar() and
 * coletar() call it in a loop against one deadline, so a message read by one call is gone for the
 * next. The constructor reports a failure only through valido().
 */
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

struct MensagemNotificacao {
    qint64 ms; // on the test's clock
    QByteArray texto;
};

// A systemd notification socket of the test's own (NOTIFY_SOCKET of the program it starts): a
// bound Unix datagram socket, each message with the time it was read.
class SocketNotificacao {
public:
    explicit SocketNotificacao(QString caminho)
        : m_caminho(std::move(caminho)) {
        m_relogio.start();
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un endereco{};
        endereco.sun_family = AF_UNIX;
        const QByteArray nome = QFile::encodeName(m_caminho);
        // The name must leave room for its terminating zero: with the 108 bytes of sun_path on
        // Linux, 107 bytes fit and 108 are refused.
        if (m_fd < 0 || nome.size() >= qsizetype(sizeof(endereco.sun_path))) {
            return;
        }
        memcpy(endereco.sun_path, nome.constData(), size_t(nome.size()));
        m_valido = ::bind(m_fd, reinterpret_cast<sockaddr *>(&endereco), sizeof(endereco)) == 0;
    }
    // Closing a bound Unix socket leaves its path in the file system, so the name is removed
    // separately.
    ~SocketNotificacao() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        ::unlink(QFile::encodeName(m_caminho).constData());
    }
    SocketNotificacao(const SocketNotificacao &) = delete;
    SocketNotificacao &operator=(const SocketNotificacao &) = delete;

    bool valido() const { return m_valido; }
    QString caminho() const { return m_caminho; }
    qint64 agora() const { return m_relogio.elapsed(); }

    // The next message, or none within `limiteMs`.
    std::optional<MensagemNotificacao> proxima(qint64 limiteMs) {
        const qint64 fim = agora() + limiteMs;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            // A negative timeout would make poll() wait for ever. With 20 ms overrun, -20 becomes
            // 0 and the socket is still looked at once.
            const int espera = int(qMax<qint64>(0, fim - agora()));
            const int r = ::poll(&p, 1, espera);
            if (r > 0) {
                char buffer[4096];
                const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
                if (n >= 0) {
                    return MensagemNotificacao{agora(), QByteArray(buffer, n)};
                }
            }
            if (r == 0 || agora() >= fim) {
                return std::nullopt;
            }
        }
    }
    // The first message with `texto` among its lines, the ones before it in `antes`.
    std::optional<MensagemNotificacao> esperar(const QByteArray &texto, qint64 limiteMs,
                                               QList<MensagemNotificacao> *antes = nullptr) {
        const qint64 fim = agora() + limiteMs;
        while (auto m = proxima(fim - agora())) {
            // Whole lines are compared: "READY=1" is found in "STATUS=x\nREADY=1" but not in
            // "READY=10".
            if (m->texto.split('\n').contains(texto)) {
                return m;
            }
            if (antes) {
                antes->append(*m);
            }
        }
        return std::nullopt;
    }
    // Everything that arrives within `ms`.
    QList<MensagemNotificacao> coletar(qint64 ms) {
        QList<MensagemNotificacao> todas;
        const qint64 fim = agora() + ms;
        while (auto m = proxima(fim - agora())) {
            todas.append(*m);
        }
        return todas;
    }

private:
    QString m_caminho;
    QElapsedTimer m_relogio;
    int m_fd = -1;
    bool m_valido = false;
};
