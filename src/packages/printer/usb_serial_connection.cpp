#include "printer/usb_serial_connection.h"

#include "printer/printer_exception.h"
#include "utils/erro_sistema.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>
#else
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// The screen says the printer's own text; the system's reason goes to the log beside it.
void registrarDetalhe(const QString &mensagem, int codigo) {
    if (codigo != 0) {
        ErroSistema::registrar(mensagem, QStringLiteral("%1 (errno %2)")
                                             .arg(QString::fromLocal8Bit(std::strerror(codigo)))
                                             .arg(codigo));
    }
}

} // namespace

namespace {

// The device's lines (path, handle, system error codes) for whoever diagnoses a printer: off by
// default, so a ticket leaves nothing on the console;
// QT_LOGGING_RULES="quilora.impressora.usb.debug=true" turns them on.
Q_LOGGING_CATEGORY(logImpressoraUsb, "quilora.impressora.usb", QtWarningMsg)

const QString textoSemPorta = QStringLiteral("A porta serial não foi informada.");
const QString textoNaoIniciada = QStringLiteral("A conexão serial não foi iniciada.");
const QString textoEnvioFalhou = QStringLiteral("Não foi possível enviar os dados à impressora.");

// Whole milliseconds left until `prazo` (rounded up, so a wait never ends just short of it);
// zero or less once it passed.
long long milissegundosAte(CommunicationHandler::Prazo prazo) {
    return std::chrono::ceil<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now())
        .count();
}

#ifndef _WIN32
// A printer that goes away mid-write must give an error, not end the process with SIGPIPE: the
// signal is blocked in this thread during the write and a pending one is consumed.
class SemSigpipe {
public:
    SemSigpipe() {
        sigemptyset(&m_sigpipe);
        sigaddset(&m_sigpipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_sigpipe, &m_anterior);
    }
    ~SemSigpipe() {
        const timespec zero{0, 0};
        while (sigtimedwait(&m_sigpipe, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_anterior, nullptr);
    }
    SemSigpipe(const SemSigpipe &) = delete;
    SemSigpipe &operator=(const SemSigpipe &) = delete;

private:
    sigset_t m_sigpipe;
    sigset_t m_anterior;
};
#endif

} // namespace

CommunicationHandler::CommunicationHandler(QString caminho)
    : m_caminho(std::move(caminho)) {}

CommunicationHandler::~CommunicationHandler() {
    if (aberto()) {
        closeConnection();
    }
}

bool CommunicationHandler::aberto() const {
    return m_handle > 0;
}

QString caminhoDoDispositivo(const QString &porta) {
    static const QRegularExpression com(QStringLiteral("^COM[0-9]+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return com.match(porta).hasMatch() ? QStringLiteral("\\\\.\\") + porta : porta;
}

#ifdef _WIN32

bool CommunicationHandler::openConnection() {
    const std::wstring caminho = caminhoDoDispositivo(m_caminho).toStdWString();
    HANDLE handle =
        CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    qCDebug(logImpressoraUsb).noquote() << "port handler =" << m_handle;
    if (m_handle > 0) {
        constexpr DWORD ioctlSerialSetDtr = 0x001B0024;
        DWORD retornados = 0;
        if (!DeviceIoControl(handle, ioctlSerialSetDtr, nullptr, 0, nullptr, 0, &retornados,
                             nullptr)) {
            qCDebug(logImpressoraUsb).noquote() << "DeviceIoControl error :" << GetLastError();
        }
        return true;
    }
    qCDebug(logImpressoraUsb).noquote() << "error :" << GetLastError();
    return false;
}

void CommunicationHandler::closeConnection() {
    if (m_handle > 0) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    }
    m_handle = -1;
}

CommunicationHandler::Escrita CommunicationHandler::escrever(const char *dados, qint64 tamanho,
                                                             Prazo prazo) {
    HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    while (tamanho > 0) {
        const long long restante = milissegundosAte(prazo);
        if (restante <= 0) {
            return Escrita::tempoEsgotado;
        }
        // A COM port gives up the write once the time left passed; other devices refuse these
        // settings and are written without a limit.
        COMMTIMEOUTS tempos{};
        tempos.WriteTotalTimeoutConstant =
            static_cast<DWORD>(std::min<long long>(restante, MAXDWORD - 1));
        SetCommTimeouts(handle, &tempos);
        DWORD escritos = 0;
        const DWORD parte = static_cast<DWORD>(std::min<qint64>(tamanho, 1 << 30));
        if (!WriteFile(handle, dados, parte, &escritos, nullptr)) {
            qCDebug(logImpressoraUsb).noquote() << "error :" << GetLastError();
            return Escrita::recusada;
        }
        if (escritos == 0) {
            if (milissegundosAte(prazo) <= 0) {
                return Escrita::tempoEsgotado;
            }
            qCDebug(logImpressoraUsb).noquote() << "error :" << GetLastError();
            return Escrita::recusada;
        }
        dados += escritos;
        tamanho -= escritos;
    }
    return Escrita::concluida;
}

void CommunicationHandler::descartarPendentes() {
    if (m_handle > 0) {
        PurgeComm(reinterpret_cast<HANDLE>(m_handle), PURGE_TXABORT | PURGE_TXCLEAR);
    }
}

QStringList getUsbPrinters(const QString &) {
    // GUID_DEVINTERFACE_USBPRINT
    static const GUID interfaceImpressoraUsb = {
        0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};
    QStringList caminhos;
    HDEVINFO dispositivos = SetupDiGetClassDevsW(&interfaceImpressoraUsb, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (dispositivos == INVALID_HANDLE_VALUE) {
        return caminhos;
    }
    SP_DEVICE_INTERFACE_DATA interfaceDados{};
    interfaceDados.cbSize = sizeof(interfaceDados);
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(dispositivos, nullptr, &interfaceImpressoraUsb, i,
                                                  &interfaceDados);
         ++i) {
        DWORD necessario = 0;
        SetupDiGetDeviceInterfaceDetailW(dispositivos, &interfaceDados, nullptr, 0, &necessario,
                                         nullptr);
        if (necessario == 0) {
            continue;
        }
        QByteArray memoria(static_cast<qsizetype>(necessario), '\0');
        auto *detalhe = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(memoria.data());
        detalhe->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(dispositivos, &interfaceDados, detalhe, necessario,
                                             nullptr, nullptr)) {
            caminhos << QString::fromWCharArray(detalhe->DevicePath);
        }
    }
    SetupDiDestroyDeviceInfoList(dispositivos);
    return caminhos;
}

#else

bool CommunicationHandler::openConnection() {
    // Non-blocking open: a FIFO or a device without a reader must fail, not hang the worker.
    // The descriptor stays non-blocking: writes wait in poll, up to their deadline.
    const int fd = ::open(QFile::encodeName(m_caminho).constData(),
                          O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // Kept one above the descriptor so that, as with a Windows handle, valid means above 0.
    m_handle = fd + 1;
    qCDebug(logImpressoraUsb).noquote() << "port handler =" << fd;
    if (fd < 0) {
        m_ultimoErro = errno;
        qCDebug(logImpressoraUsb).noquote() << "error :" << errno;
        return false;
    }
    if (::isatty(fd)) {
        const int dtr = TIOCM_DTR;
        if (::ioctl(fd, TIOCMBIS, &dtr) != 0) {
            qCDebug(logImpressoraUsb).noquote() << "DTR error :" << errno;
        }
    }
    return true;
}

void CommunicationHandler::closeConnection() {
    if (m_handle > 0) {
        ::close(static_cast<int>(m_handle - 1));
    }
    m_handle = -1;
}

CommunicationHandler::Escrita CommunicationHandler::escrever(const char *dados, qint64 tamanho,
                                                             Prazo prazo) {
    const int fd = static_cast<int>(m_handle - 1);
    SemSigpipe semSigpipe;
    while (tamanho > 0) {
        const ssize_t escritos = ::write(fd, dados, static_cast<size_t>(tamanho));
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        if (escritos < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The device's buffer is full: wait until it takes more, up to the deadline.
            const long long restante = milissegundosAte(prazo);
            if (restante <= 0) {
                qCDebug(logImpressoraUsb).noquote() << "error : write timed out";
                return Escrita::tempoEsgotado;
            }
            pollfd espera{fd, POLLOUT, 0};
            if (::poll(&espera, 1, static_cast<int>(std::min<long long>(restante, INT_MAX))) < 0 &&
                errno != EINTR) {
                m_ultimoErro = errno;
                qCDebug(logImpressoraUsb).noquote() << "error :" << errno;
                return Escrita::recusada;
            }
            // Ready, or an error the next write reports, or the deadline the next look sees.
            continue;
        }
        if (escritos <= 0) {
            m_ultimoErro = escritos < 0 ? errno : 0;
            qCDebug(logImpressoraUsb).noquote() << "error :" << errno;
            return Escrita::recusada;
        }
        dados += escritos;
        tamanho -= escritos;
    }
    return Escrita::concluida;
}

void CommunicationHandler::descartarPendentes() {
    const int fd = static_cast<int>(m_handle - 1);
    if (m_handle > 0 && ::isatty(fd)) {
        ::tcflush(fd, TCOFLUSH);
    }
}

QStringList getUsbPrinters(const QString &diretorio) {
    QStringList nomes = QDir(diretorio).entryList({QStringLiteral("lp*")},
                                                  QDir::System | QDir::Files | QDir::Writable);
    // Number order (lp2 before lp10), whatever the locale's collation can do.
    const auto numero = [](const QString &nome) { return nome.mid(2).toInt(); };
    std::sort(nomes.begin(), nomes.end(), [&numero](const QString &a, const QString &b) {
        return numero(a) != numero(b) ? numero(a) < numero(b) : a < b;
    });
    QStringList caminhos;
    for (const QString &nome : nomes) {
        caminhos << QDir(diretorio).filePath(nome);
    }
    return caminhos;
}

#endif

void UsbSerialConnection::connect(const PrintParams &params) {
    m_envioRapido = params.envioRapido;
    if (params.conexao.has_value() && !params.conexao->isEmpty()) {
        m_conexao = params.conexao;
    }
    if (!m_conexao.has_value()) {
        throw PrinterException(textoSemPorta);
    }
    qCDebug(logImpressoraUsb).noquote() << "Conectando a porta" << *m_conexao;
    CommunicationHandler handler(*m_conexao);
    if (!handler.openConnection()) {
        registrarDetalhe(textoNaoIniciada, handler.ultimoErro());
        throw PrinterException(textoNaoIniciada);
    }
    handler.closeConnection();
    testarDispositivo();
}

void UsbSerialConnection::write(const QByteArray &bytes) {
    if (!m_conexao.has_value()) {
        throw PrinterException(textoSemPorta);
    }
    CommunicationHandler handler(*m_conexao);
    if (!handler.openConnection()) {
        registrarDetalhe(textoNaoIniciada, handler.ultimoErro());
        throw PrinterException(textoNaoIniciada);
    }
    // One deadline for the whole ticket, also when it goes byte by byte.
    const CommunicationHandler::Prazo prazo = std::chrono::steady_clock::now() + m_limiteEscrita;
    using Escrita = CommunicationHandler::Escrita;
    Escrita escrita = Escrita::concluida;
    if (m_envioRapido) {
        escrita = handler.escrever(bytes.constData(), bytes.size(), prazo);
    } else {
        for (qsizetype i = 0; i < bytes.size() && escrita == Escrita::concluida; ++i) {
            escrita = handler.escrever(bytes.constData() + i, 1, prazo);
        }
    }
    if (escrita == Escrita::tempoEsgotado) {
        handler.descartarPendentes();
    }
    handler.closeConnection();
    // A refused write is a failed print, never a silent success.
    switch (escrita) {
    case Escrita::concluida:
        break;
    case Escrita::recusada:
        registrarDetalhe(textoEnvioFalhou, handler.ultimoErro());
        throw PrinterException(textoEnvioFalhou);
    case Escrita::tempoEsgotado:
        throw PrinterException(textoTempoLimiteImpressora());
    }
}

void UsbSerialConnection::testarDispositivo() {
    if (!m_conexao.has_value()) {
        return;
    }
    CommunicationHandler handler(*m_conexao);
    if (handler.openConnection()) {
        handler.closeConnection();
    }
}
