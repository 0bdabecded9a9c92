#include "serial_port_stream.h"

#include "balanca_exception.h"
#include "porta_serial_backend.h"

namespace {
// Wait of the reader when the device has no time limit.
constexpr int esperaPadraoMillis = 500;
} // namespace

SerialPortStream::SerialPortStream(scale_detail::PortaSerialBackend &backend,
                                   std::optional<int> timeoutMillis)
    : m_backend(backend)
    , m_timeoutMillis(timeoutMillis) {
    if (m_timeoutMillis) {
        // Never early: the error means that the whole time limit passed without a chunk.
        m_tempoLimite.setTimerType(Qt::PreciseTimer);
        m_tempoLimite.setInterval(*m_timeoutMillis);
        connect(&m_tempoLimite, &QTimer::timeout, this, &SerialPortStream::tempoLimiteEsgotado);
    }
}

SerialPortStream::~SerialPortStream() {
    pararLeitor();
}

void SerialPortStream::listen() {
    if (m_estado != Estado::parado) {
        return;
    }
    m_estado = Estado::ouvindo;
    iniciarLeitor();
}

void SerialPortStream::pause() {
    if (m_estado != Estado::ouvindo) {
        return;
    }
    m_estado = Estado::pausado;
    pararLeitor();
}

void SerialPortStream::resume() {
    if (m_estado != Estado::pausado) {
        return;
    }
    m_estado = Estado::ouvindo;
    iniciarLeitor();
}

void SerialPortStream::cancel() {
    m_estado = Estado::parado;
    pararLeitor();
}

void SerialPortStream::fechar() {
    cancel();
    Q_EMIT encerrado();
}

void SerialPortStream::iniciarLeitor() {
    if (m_timeoutMillis) {
        m_tempoLimite.start();
    }
    try {
        m_espera = m_backend.novaEspera();
    } catch (...) {
        // Errors of reception arrive as events, never as failures of listen/resume.
        QMetaObject::invokeMethod(
            this,
            [this, geracao = m_geracao, e = std::current_exception()] { entregarErro(geracao, e); },
            Qt::QueuedConnection);
        return;
    }
    m_leitor = std::thread(&SerialPortStream::executarLeitor, this, m_espera.get(), m_geracao);
}

void SerialPortStream::pararLeitor() {
    m_tempoLimite.stop();
    ++m_geracao;
    if (m_espera) {
        m_espera->interromper();
    }
    if (m_leitor.joinable()) {
        m_leitor.join();
    }
    // Frees the event set of a reader that ended on its own after an error, too.
    m_espera.reset();
}

// Runs on the reader thread: touches only the port and the wait handle, and hands every result
// to the stream's thread as a queued call (dropped by Qt if the stream is gone).
void SerialPortStream::executarLeitor(scale_detail::EsperaRecepcao *espera, quint64 geracao) {
    const int limite = m_timeoutMillis.value_or(esperaPadraoMillis);
    try {
        while (espera->aguardar(limite)) {
            const int esperando = m_backend.bytesDisponiveis();
            if (esperando <= 0) {
                continue;
            }
            QByteArray bytes = m_backend.ler(esperando);
            if (!bytes.isEmpty()) {
                QMetaObject::invokeMethod(
                    this,
                    [this, geracao, bytes = std::move(bytes)] { entregarChunk(geracao, bytes); },
                    Qt::QueuedConnection);
            }
        }
    } catch (...) {
        QMetaObject::invokeMethod(
            this, [this, geracao, e = std::current_exception()] { entregarErro(geracao, e); },
            Qt::QueuedConnection);
    }
}

void SerialPortStream::entregarChunk(quint64 geracao, const QByteArray &bytes) {
    if (geracao != m_geracao || m_estado != Estado::ouvindo) {
        return;
    }
    if (m_timeoutMillis) {
        m_tempoLimite.start();
    }
    Q_EMIT chunk(bytes);
}

void SerialPortStream::entregarErro(quint64 geracao, const std::exception_ptr &falha) {
    if (geracao != m_geracao || m_estado != Estado::ouvindo) {
        return;
    }
    if (m_timeoutMillis) {
        m_tempoLimite.start();
    }
    Q_EMIT erro(falha);
}

void SerialPortStream::tempoLimiteEsgotado() {
    Q_EMIT erro(std::make_exception_ptr(
        BalancaException(QStringLiteral("Não foi possível obter o peso da balança."))));
}
