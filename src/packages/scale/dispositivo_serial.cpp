#include "dispositivo_serial.h"

#include "balanca_exception.h"
#include "porta_serial_backend.h"

#include <QCoroTimer>

#include <chrono>

namespace {
// Lets the scale and the line settle after a configuration, before the first request.
constexpr std::chrono::milliseconds acomodacaoConfiguracao{400};

std::unique_ptr<scale_detail::PortaSerialBackend> criarBackend(const QString &porta) {
#ifndef _WIN32
    const QString pty = scale_detail::caminhoPseudoTerminal(porta);
    if (!pty.isEmpty()) {
        return scale_detail::criarBackendTermios(pty);
    }
#endif
    return scale_detail::criarBackendLibserialport(porta);
}
} // namespace

DispositivoSerial::DispositivoSerial(const QString &porta, std::optional<int> timeoutMillis)
    : m_porta(porta)
    , m_timeoutMillis(timeoutMillis)
    , m_backend(criarBackend(porta)) {}

DispositivoSerial::~DispositivoSerial() {
    m_stream.reset();
    m_backend->liberar();
}

bool DispositivoSerial::openReadWrite() {
    return m_backend->abrir();
}

bool DispositivoSerial::isOpen() const {
    return m_backend->aberta();
}

bool DispositivoSerial::garantirPortaAberta() {
    try {
        return isOpen() || openReadWrite();
    } catch (...) {
        return false;
    }
}

QCoro::Task<> DispositivoSerial::configPort(int baudRate, int bits, int parity, int stopBits) {
    m_backend->configurar(baudRate, bits, parity, stopBits);
    // Nothing of `this` is touched after the wait: the device may be gone by then. A coarse
    // timer may fire a little early, so the wait goes on until the full pause has passed.
    const auto fim = std::chrono::steady_clock::now() + acomodacaoConfiguracao;
    for (auto restante = acomodacaoConfiguracao; restante.count() > 0;
         restante =
             std::chrono::ceil<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now())) {
        co_await QCoro::sleepFor(restante);
    }
}

void DispositivoSerial::write(const QByteArray &bytes) {
    m_backend->escrever(bytes);
}

int DispositivoSerial::bytesAvailable() {
    return m_backend->bytesDisponiveis();
}

QByteArray DispositivoSerial::read() {
    const int esperando = bytesAvailable();
    if (esperando <= 0) {
        return {};
    }
    return m_backend->ler(esperando);
}

void DispositivoSerial::flush() {
    m_backend->descartar();
}

SerialPortStream *DispositivoSerial::serialPortStream() {
    if (!isOpen()) {
        throw BalancaException(QStringLiteral("A porta serial não está aberta"));
    }
    if (!m_stream) {
        m_stream.reset(new SerialPortStream(*m_backend, m_timeoutMillis));
    }
    return m_stream.get();
}

bool DispositivoSerial::close() {
    if (m_stream) {
        m_stream->fechar();
    }
    return m_backend->fechar();
}

void DispositivoSerial::dispose() {
    // The reader must stop before the port it waits on is released.
    if (m_stream) {
        m_stream->cancel();
    }
    m_backend->liberar();
}

void DispositivoSerial::portCloseAndDispose() {
    if (isOpen()) {
        flush();
        close();
    }
    dispose();
}
