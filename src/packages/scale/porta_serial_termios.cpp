// Pseudo-terminals on POSIX: libserialport 0.1.1 does not find them by name and its open issues
// ioctls a pty does not support, so they are driven with termios directly. The behaviour follows
// libserialport's: raw mode on open, the same accepted configuration values, the same errors.
#ifndef _WIN32

#include "balanca_exception.h"
#include "porta_serial_backend.h"

#include <libserialport.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace scale_detail {

namespace {

// The code is taken by value, so later calls that change errno cannot alter what is reported.
[[noreturn]] void lancarErroSistema(int codigo) {
    throw SerialPortException::doSistema(codigo, QString::fromLocal8Bit(std::strerror(codigo)));
}

// Goes through the shared error table, so a refused setting reads the same as on a libserialport
// port.
[[noreturn]] void lancarArgumentoInvalido() {
    lancarErroLibserialport(SP_ERR_ARG);
}

// Finds the termios constant for a numeric speed: 9600 gives B9600. For a speed outside the table,
// such as 250000, it returns false and leaves `*velocidade` unset, so the result must be tested
// before the value is used.
bool velocidadePadrao(int baudRate, speed_t *velocidade) {
    struct Par {
        int baud;
        speed_t velocidade;
    };
    // Speeds above 38400 are not in POSIX, so each is included only where the platform defines it.
    static constexpr Par tabela[] = {
        {50, B50},         {75, B75},     {110, B110},   {134, B134},     {150, B150},
        {200, B200},       {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
        {2400, B2400},     {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
        {57600, B57600},
#endif
#ifdef B115200
        {115200, B115200},
#endif
#ifdef B230400
        {230400, B230400},
#endif
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
    };
    for (const Par &par : tabela) {
        if (par.baud == baudRate) {
            *velocidade = par.velocidade;
            return true;
        }
    }
    return false;
}

// Waits on the terminal and on a private pipe in one poll, so another thread can end the wait at
// once by writing to the pipe, with no need for time slices.
class EsperaTermios final : public EsperaRecepcao {
public:
    explicit EsperaTermios(int fd)
        : m_fd(fd) {
        if (::pipe(m_despertar) != 0) {
            lancarErroSistema(errno);
        }
        // Close-on-exec keeps the pipe out of child processes, and non-blocking mode keeps
        // interromper from ever stalling on a full pipe.
        for (int lado : m_despertar) {
            ::fcntl(lado, F_SETFD, FD_CLOEXEC);
            ::fcntl(lado, F_SETFL, O_NONBLOCK);
        }
    }

    ~EsperaTermios() override {
        ::close(m_despertar[0]);
        ::close(m_despertar[1]);
    }

    bool aguardar(int timeoutMillis) override {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_despertar[0], POLLIN, 0}};
        int resultado;
        do {
            // After a signal the poll starts over with the full `timeoutMillis`.
            resultado = ::poll(fds, 2, timeoutMillis);
        } while (resultado < 0 && errno == EINTR);
        if (resultado < 0) {
            lancarErroSistema(errno);
        }
        // Tested first, so an interruption wins over waiting bytes. The wake-up byte is left in
        // the pipe on purpose: it makes every later wait return false immediately.
        if (fds[1].revents != 0) {
            return false;
        }
        // poll reports a closed descriptor as an event and not as a failure, so it is turned into
        // an error here.
        if ((fds[0].revents & POLLNVAL) != 0) {
            lancarErroSistema(EBADF);
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            // The other side went away. Left to the caller, a hung-up line with nothing to read
            // would wake this wait at once, forever.
            int esperando = 0;
            if (::ioctl(m_fd, FIONREAD, &esperando) != 0) {
                lancarErroSistema(errno);
            }
            // Bytes sent before the hang-up are still delivered: the wait returns true while any
            // remain and raises EIO once they are drained.
            if (esperando == 0) {
                lancarErroSistema(EIO);
            }
        }
        // Also reached when the time limit passes with no event, so the caller must check how many
        // bytes are waiting.
        return true;
    }

    void interromper() override {
        const char byte = 1;
        // The result can be ignored: if the pipe is full, it is already readable and the wait ends
        // anyway.
        [[maybe_unused]] const auto escrito = ::write(m_despertar[1], &byte, 1);
    }

private:
    // Borrowed from the backend, which closes it.
    int m_fd;
    // Read end first, then write end.
    int m_despertar[2] = {-1, -1};
};

// Owns the descriptor. `m_fd` is -1 while closed, and the port may be reopened after fechar;
// `m_liberada` rules that out after liberar.
class BackendTermios final : public PortaSerialBackend {
public:
    explicit BackendTermios(const QString &caminho)
        : m_caminho(caminho.toLocal8Bit()) {}

    ~BackendTermios() override { liberar(); }

    bool abrir() override {
        if (m_liberada) {
            return false;
        }
        if (m_fd >= 0) {
            return true;
        }
        // O_NOCTTY keeps the terminal from becoming the process's controlling one. O_NONBLOCK is
        // what lets escrever and ler return at once.
        const int fd = ::open(m_caminho.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // Raw line, as libserialport leaves a port after opening it.
        termios modo{};
        if (::tcgetattr(fd, &modo) != 0) {
            ::close(fd);
            return false;
        }
        ::cfmakeraw(&modo);
        modo.c_cflag |= CLOCAL | CREAD;
        // With both at zero and a non-blocking descriptor, POSIX lets an empty read give either 0
        // or EAGAIN; ler handles both.
        modo.c_cc[VMIN] = 0;
        modo.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &modo) != 0) {
            ::close(fd);
            return false;
        }
        // Stored only once raw mode is set, so aberta never reports a half-prepared line.
        m_fd = fd;
        return true;
    }

    bool aberta() const override { return m_fd >= 0; }

    void configurar(int baudRate, int bits, int parity, int stopBits) override {
        exigirAberta();
        termios modo{};
        if (::tcgetattr(m_fd, &modo) != 0) {
            lancarErroSistema(errno);
        }
        // As in libserialport, a negative value leaves that setting as it is, and every value
        // is checked before anything is applied.
        if (baudRate >= 0) {
            // Rejected explicitly, since the table has no entry for 0 and it would otherwise pass
            // as a non-standard speed.
            if (baudRate == 0) {
                lancarArgumentoInvalido();
            }
            speed_t velocidade;
            // A pseudo-terminal has no line speed; a non-standard one is simply not recorded.
            if (velocidadePadrao(baudRate, &velocidade)) {
                ::cfsetispeed(&modo, velocidade);
                ::cfsetospeed(&modo, velocidade);
            }
        }
        if (bits >= 0) {
            tcflag_t tamanho;
            switch (bits) {
            case 5:
                tamanho = CS5;
                break;
            case 6:
                tamanho = CS6;
                break;
            case 7:
                tamanho = CS7;
                break;
            case 8:
                tamanho = CS8;
                break;
            default:
                lancarArgumentoInvalido();
            }
            // The size is a field of several bits, so it is cleared first. On Linux, adding CS7 on
            // top of CS8 would still read as CS8.
            modo.c_cflag = (modo.c_cflag & ~CSIZE) | tamanho;
        }
        if (parity >= 0) {
#ifdef CMSPAR
            constexpr tcflag_t paridadeFixa = CMSPAR;
#else
            // With zero, the mask below clears nothing extra, and mark and space parity are
            // refused as unsupported.
            constexpr tcflag_t paridadeFixa = 0;
#endif
            // Removes what an earlier configuration left, so each case only adds the flags it
            // needs.
            modo.c_iflag &= ~IGNPAR;
            modo.c_cflag &= ~(PARENB | PARODD | paridadeFixa);
            switch (parity) {
            case SP_PARITY_NONE:
                modo.c_iflag |= IGNPAR;
                break;
            case SP_PARITY_ODD:
                modo.c_cflag |= PARENB | PARODD;
                break;
            case SP_PARITY_EVEN:
                modo.c_cflag |= PARENB;
                break;
            case SP_PARITY_MARK:
            case SP_PARITY_SPACE:
                if (paridadeFixa == 0) {
                    lancarErroLibserialport(SP_ERR_SUPP);
                }
                // Fixed parity uses PARODD to choose the bit: set for mark, clear for space.
                modo.c_cflag |=
                    PARENB | paridadeFixa | (parity == SP_PARITY_MARK ? PARODD : tcflag_t{0});
                break;
            default:
                lancarArgumentoInvalido();
            }
        }
        if (stopBits >= 0) {
            switch (stopBits) {
            case 1:
                modo.c_cflag &= ~CSTOPB;
                break;
            case 2:
                modo.c_cflag |= CSTOPB;
                break;
            default:
                lancarArgumentoInvalido();
            }
        }
        // Everything above edited a local copy, so an exception before this point leaves the
        // terminal as it was.
        if (::tcsetattr(m_fd, TCSANOW, &modo) != 0) {
            lancarErroSistema(errno);
        }
    }

    int escrever(const QByteArray &bytes) override {
        exigirAberta();
        const ssize_t escritos =
            ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (escritos < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A full buffer is not an error: nothing was taken and the caller may try again.
                return 0;
            }
            lancarErroSistema(errno);
        }
        return static_cast<int>(escritos);
    }

    int bytesDisponiveis() override {
        exigirAberta();
        int esperando = 0;
        if (::ioctl(m_fd, FIONREAD, &esperando) != 0) {
            lancarErroSistema(errno);
        }
        if (esperando == 0) {
            verificarDispositivoPresente(m_fd);
        }
        return esperando;
    }

    QByteArray ler(int quantidade) override {
        exigirAberta();
        QByteArray bytes(quantidade, Qt::Uninitialized);
        const ssize_t lidos = ::read(m_fd, bytes.data(), static_cast<size_t>(quantidade));
        if (lidos < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Nothing has arrived yet, which is an empty result and not a failure.
                return {};
            }
            lancarErroSistema(errno);
        }
        if (lidos == 0) {
            // End of file on a terminal: the other side is gone.
            verificarDispositivoPresente(m_fd);
        }
        bytes.truncate(static_cast<qsizetype>(lidos));
        return bytes;
    }

    void descartar() override {
        if (m_fd >= 0) {
            ::tcflush(m_fd, TCIOFLUSH);
        }
    }

    bool fechar() override {
        if (m_fd < 0) {
            return false;
        }
        const int resultado = ::close(m_fd);
        // Forgotten even if close fails, because the number may already belong to another file and
        // must not be closed twice.
        m_fd = -1;
        return resultado == 0;
    }

    void liberar() override {
        fechar();
        m_liberada = true;
    }

    std::unique_ptr<EsperaRecepcao> novaEspera() override {
        exigirAberta();
        // The wait keeps the bare descriptor number, so it must end before fechar; afterwards that
        // number could refer to something else.
        return std::make_unique<EsperaTermios>(m_fd);
    }

private:
    void exigirAberta() const {
        if (m_fd < 0) {
            lancarPortaNaoAberta();
        }
    }

    QByteArray m_caminho;
    int m_fd = -1;
    bool m_liberada = false;
};

} // namespace

// A link that leads to /dev/pts/3 gives "/dev/pts/3", while /dev/ttyUSB0 gives an empty string. A
// path that does not exist also gives an empty string, because realpath fails on it.
QString caminhoPseudoTerminal(const QString &porta) {
    if (porta.isEmpty()) {
        return {};
    }
    char resolvido[PATH_MAX];
    if (::realpath(porta.toLocal8Bit().constData(), resolvido) == nullptr) {
        return {};
    }
    const QString caminho = QString::fromLocal8Bit(resolvido);
    return caminho.startsWith(QStringLiteral("/dev/pts/")) ? caminho : QString();
}

void verificarDispositivoPresente(int fd) {
    struct stat estado {};
    if (::fstat(fd, &estado) != 0) {
        lancarErroSistema(errno);
    }
    // fstat still succeeds on a removed node, so there is no errno to pass on and ENODEV is
    // supplied.
    if (estado.st_nlink == 0) {
        throw SerialPortException::doSistema(ENODEV, QStringLiteral("device node removed"));
    }
    termios modo{};
    // Other tcgetattr failures are ignored, since they do not show that the device is gone.
    if (::tcgetattr(fd, &modo) != 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
        lancarErroSistema(errno);
    }
}

// Only stores the path; the system is first asked in abrir.
std::unique_ptr<PortaSerialBackend> criarBackendTermios(const QString &caminho) {
    return std::make_unique<BackendTermios>(caminho);
}

} // namespace scale_detail

#endif
