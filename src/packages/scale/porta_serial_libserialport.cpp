/*
 * Drives one serial port through libserialport and turns the library's negative results into
 * SerialPortException. A backend is built from a port name, opened, configured and then read,
 * written and waited on. The wait objects it hands out only borrow its port handle, so they must
 * be finished before the backend releases it. On POSIX, a read that finds nothing also checks that
 * the device still exists, because the library reports an unplugged adapter as silence.
 */
#include "balanca_exception.h"
#include "porta_serial_backend.h"

#include <libserialport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace scale_detail {

void lancarErroLibserialport(int resultado) {
    switch (resultado) {
    // Only this code has an operating-system error behind it, so the exception carries that
    // error's number and text. The other cases carry `resultado` itself and a fixed text.
    case SP_ERR_FAIL: {
        char *texto = sp_last_error_message();
        // The text is copied before the library's buffer goes back to it.
        const QString mensagem = QString::fromLocal8Bit(texto);
        sp_free_error_message(texto);
        throw SerialPortException::doSistema(sp_last_error_code(), mensagem);
    }
    case SP_ERR_MEM:
        throw SerialPortException(
            QStringLiteral("Memória insuficiente para usar a porta serial."), resultado,
            QStringLiteral("A memory allocation failed while executing the operation."));
    case SP_ERR_SUPP:
        throw SerialPortException(
            QStringLiteral("A porta serial não aceita esta operação: verifique o modelo e a porta "
                           "configurados."),
            resultado,
            QStringLiteral("The requested operation is not supported by this system or device."));
    // Takes SP_ERR_ARG and whatever else is negative. The termios backend also ends here when it
    // refuses a setting, so both kinds of port give the same message.
    default:
        throw SerialPortException(
            QStringLiteral("A porta serial não aceitou a configuração: verifique a velocidade, "
                           "os bits, a paridade e os bits de parada."),
            resultado, QStringLiteral("Invalid arguments were passed to the function."));
    }
}

void lancarPortaNaoAberta() {
    throw SerialPortException(QStringLiteral("A porta serial não está aberta."), SP_ERR_ARG,
                              QStringLiteral("Port not open."));
}

namespace {

// Zero and positive results pass, because calls such as sp_nonblocking_write return byte counts in
// the same type.
void verificar(sp_return resultado) {
    if (resultado < 0) {
        lancarErroLibserialport(resultado);
    }
}

void verificarPortaPresente([[maybe_unused]] sp_port *port) {
#ifndef _WIN32
    int handle = -1;
    // Without a usable handle the check is skipped and raises nothing.
    if (sp_get_port_handle(port, &handle) == SP_OK && handle > 0) {
        verificarDispositivoPresente(handle);
    }
#endif
}

// sp_wait cannot be woken from another thread, so the wait runs in short slices and checks
// the interruption flag between them; closing a listening port never waits a whole time limit.
class EsperaLibserialport final : public EsperaRecepcao {
public:
    explicit EsperaLibserialport(sp_port *port)
        : m_port(port) {
        // If this throws there is no event set yet, so nothing has to be released.
        verificar(sp_new_event_set(&m_eventos));
        const sp_return resultado = sp_add_port_events(
            m_eventos, port, static_cast<sp_event>(SP_EVENT_RX_READY | SP_EVENT_ERROR));
        if (resultado < 0) {
            // The destructor does not run when the constructor throws, so the event set is freed
            // here.
            sp_free_event_set(m_eventos);
            lancarErroLibserialport(resultado);
        }
    }

    ~EsperaLibserialport() override { sp_free_event_set(m_eventos); }

    // A true result means "look at the port", not "bytes are there". It is also returned when the
    // time limit passes, and when sp_input_waiting fails, so that the caller's own query raises
    // that error.
    bool aguardar(int timeoutMillis) override {
        using Clock = std::chrono::steady_clock;
        const auto fim = Clock::now() + std::chrono::milliseconds(timeoutMillis);
        while (!m_interrompida.load()) {
            const auto restante =
                std::chrono::duration_cast<std::chrono::milliseconds>(fim - Clock::now()).count();
            const auto inicioFatia = Clock::now();
            // The lower bound of 1 matters because sp_wait takes 0 as "no time limit". A limit of
            // 250 ms runs as slices of about 100, 100 and 50 ms.
            verificar(sp_wait(m_eventos,
                              static_cast<unsigned int>(std::clamp<long long>(restante, 1, 100))));
            // An interruption wins over bytes that arrived in the same slice; they stay unread in
            // the port's buffer.
            if (m_interrompida.load()) {
                break;
            }
            // sp_wait does not say whether an event or the time limit ended it.
            const sp_return esperando = sp_input_waiting(m_port);
            if (esperando != 0 || Clock::now() >= fim) {
                return true;
            }
            // Nothing to read may also be an unplugged adapter: libserialport reports no error.
            verificarPortaPresente(m_port);
            if (Clock::now() - inicioFatia < std::chrono::milliseconds(5)) {
                // An error condition without bytes makes sp_wait return at once; do not spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return false;
    }

    void interromper() override { m_interrompida.store(true); }

private:
    // Borrowed from the backend and not freed here.
    sp_port *m_port;
    sp_event_set *m_eventos = nullptr;
    // Written by one thread and read by another, hence atomic. It is not cleared again, so
    // listening after an interruption takes a new wait object.
    std::atomic<bool> m_interrompida{false};
};

// Owns the port object and its configuration. A null `m_port` means there is no port, either
// because the name was unknown or because liberar has run, and every method allows for it. A known
// but closed port is left for the library to refuse.
class BackendLibserialport final : public PortaSerialBackend {
public:
    explicit BackendLibserialport(const QString &porta) {
        // A name the system does not know leaves the object without a port: opening it then
        // reports false, as for any port the system refuses.
        if (sp_get_port_by_name(porta.toLocal8Bit().constData(), &m_port) < 0) {
            m_port = nullptr;
        }
    }

    ~BackendLibserialport() override { liberar(); }

    bool abrir() override {
        if (m_port == nullptr) {
            return false;
        }
        if (aberta()) {
            // A second sp_open would leak the first handle.
            return true;
        }
        return sp_open(m_port, SP_MODE_READ_WRITE) == SP_OK;
    }

    bool aberta() const override {
        if (m_port == nullptr) {
            return false;
        }
#ifdef _WIN32
        void *handle = nullptr;
        // Both null and -1, which is INVALID_HANDLE_VALUE, count as closed.
        return sp_get_port_handle(m_port, &handle) == SP_OK && handle != nullptr &&
               handle != reinterpret_cast<void *>(-1);
#else
        int handle = -1;
        return sp_get_port_handle(m_port, &handle) == SP_OK && handle > 0;
#endif
    }

    void configurar(int baudRate, int bits, int parity, int stopBits) override {
        exigirPorta();
        // The first call starts from the port's current settings, so those not set below keep the
        // values the port had. Later calls reuse the same object.
        if (m_config == nullptr) {
            verificar(sp_new_config(&m_config));
            const sp_return lida = sp_get_config(m_port, m_config);
            if (lida < 0) {
                // Dropped so that the next call reads the settings again instead of applying an
                // object that was not filled.
                sp_free_config(m_config);
                m_config = nullptr;
                lancarErroLibserialport(lida);
            }
        }
        verificar(sp_set_config_baudrate(m_config, baudRate));
        verificar(sp_set_config_bits(m_config, bits));
        verificar(sp_set_config_stopbits(m_config, stopBits));
        verificar(sp_set_config_parity(m_config, static_cast<sp_parity>(parity)));
        // The setters above only edit `m_config`; the port itself changes here.
        verificar(sp_set_config(m_port, m_config));
    }

    int escrever(const QByteArray &bytes) override {
        exigirPorta();
        // Fewer bytes than given may be taken, even none when the output buffer is full. The
        // caller has to send the rest.
        const sp_return escritos =
            sp_nonblocking_write(m_port, bytes.constData(), static_cast<size_t>(bytes.size()));
        verificar(escritos);
        return escritos;
    }

    int bytesDisponiveis() override {
        exigirPorta();
        const sp_return esperando = sp_input_waiting(m_port);
        verificar(esperando);
        if (esperando == 0) {
            verificarPortaPresente(m_port);
        }
        return esperando;
    }

    QByteArray ler(int quantidade) override {
        exigirPorta();
        QByteArray bytes(quantidade, Qt::Uninitialized);
        const sp_return lidos =
            sp_nonblocking_read(m_port, bytes.data(), static_cast<size_t>(quantidade));
        verificar(lidos);
        if (lidos == 0) {
            // After an unplug the read gives nothing, not an error.
            verificarPortaPresente(m_port);
        }
        // Cuts off the uninitialized tail: if 16 bytes were asked for and 7 came, 7 remain.
        bytes.truncate(lidos);
        return bytes;
    }

    void descartar() override {
        if (m_port != nullptr) {
            sp_flush(m_port, SP_BUF_BOTH);
        }
    }

    // Keeps the port object, so abrir can open it again, unlike after liberar.
    bool fechar() override {
        return m_port != nullptr && sp_close(m_port) == SP_OK;
    }

    // Clearing each pointer makes a second call harmless, which the destructor relies on after an
    // explicit release.
    void liberar() override {
        if (m_config != nullptr) {
            sp_free_config(m_config);
            m_config = nullptr;
        }
        if (m_port != nullptr) {
            // sp_free_port does not close; an open handle would leak.
            if (aberta()) {
                sp_close(m_port);
            }
            sp_free_port(m_port);
            m_port = nullptr;
        }
    }

    std::unique_ptr<EsperaRecepcao> novaEspera() override {
        exigirPorta();
        return std::make_unique<EsperaLibserialport>(m_port);
    }

private:
    void exigirPorta() const {
        if (m_port == nullptr) {
            lancarPortaNaoAberta();
        }
    }

    sp_port *m_port = nullptr;
    sp_port_config *m_config = nullptr;
};

} // namespace

// An unknown name does not fail here; it shows when abrir returns false.
std::unique_ptr<PortaSerialBackend> criarBackendLibserialport(const QString &porta) {
    return std::make_unique<BackendLibserialport>(porta);
}

} // namespace scale_detail
