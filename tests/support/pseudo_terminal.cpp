/*
 * Opens a pseudo-terminal and drives its master side without blocking, waiting with poll so that
 * reads can keep a time limit. A failed setup leaves m_master at -1, so check valido() before
 * using the line.
 */
#include "support/pseudo_terminal.h"

#include <QElapsedTimer>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) {
        return;
    }
    const char *nome = nullptr;
    // The slave must be granted and unlocked before it can be opened. On success the name is
    // copied into m_escravo, as ptsname returns a buffer that later calls overwrite.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || (nome = ::ptsname(fd)) == nullptr) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_master = fd;
    m_escravo = QString::fromLocal8Bit(nome);
}

PseudoTerminal::~PseudoTerminal() {
    desconectar();
}

bool PseudoTerminal::escrever(const QByteArray &bytes) {
    qsizetype enviados = 0;
    while (enviados < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + enviados,
                                  static_cast<size_t>(bytes.size() - enviados));
        if (n < 0) {
            // The line is full or a signal came: wait up to 100 ms for room, then retry the rest.
            if (errno == EAGAIN || errno == EINTR) {
                pollfd pfd{m_master, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return false;
        }
        enviados += n;
    }
    return true;
}

QByteArray PseudoTerminal::lerAte(int quantidade, std::chrono::milliseconds limite) {
    QByteArray lidos;
    QElapsedTimer relogio;
    relogio.start();
    while (lidos.size() < quantidade && relogio.elapsed() < limite.count()) {
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            // End of file or a real error, such as EIO once the slave side is closed, ends the
            // wait early with the bytes read so far.
            lidos.append(buffer, n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return lidos;
}

QByteArray PseudoTerminal::lerDurante(std::chrono::milliseconds limite) {
    return lerAte(INT_MAX, limite);
}

void PseudoTerminal::desconectar() {
    if (m_master >= 0) {
        ::close(m_master);
        // Makes a second call, such as the destructor's, do nothing.
        m_master = -1;
    }
}
