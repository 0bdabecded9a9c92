/*
 * Keeps the process-wide access point to the serial ports, and by default lists them through
 * libserialport and makes their devices. Instance and mutex are function-local statics, built on
 * first use. The lock covers only the lookup or the replacement, not later use of the returned
 * reference.
 */
#include "serial_plugin.h"

#include "balanca_exception.h"
#include "porta_serial_backend.h"

#include <libserialport.h>

#include <mutex>

namespace {

std::mutex &mutexInstancia() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<SerialPlugin> &instanciaAtual() {
    static std::unique_ptr<SerialPlugin> instancia;
    return instancia;
}

} // namespace

SerialPlugin::~SerialPlugin() = default;

SerialPlugin &SerialPlugin::instance() {
    const std::lock_guard trava(mutexInstancia());
    auto &instancia = instanciaAtual();
    if (!instancia) {
        instancia = std::make_unique<SerialPluginImpl>();
    }
    return *instancia;
}

void SerialPlugin::setInstance(std::unique_ptr<SerialPlugin> plugin) {
    const std::lock_guard trava(mutexInstancia());
    // The previous instance is destroyed while the mutex is held, so its destructor must not call
    // instance or setInstance.
    instanciaAtual() = std::move(plugin);
}

QStringList SerialPluginImpl::listarPortasDisponiveis() {
    sp_port **lista = nullptr;
    const sp_return resultado = sp_list_ports(&lista);
    if (resultado < 0) {
        // Other failures, including SP_ERR_SUPP, end as an empty list.
        if (resultado == SP_ERR_MEM || (resultado == SP_ERR_FAIL && sp_last_error_code() != 0)) {
            scale_detail::lancarErroLibserialport(resultado);
        }
        return {};
    }
    QStringList portas;
    for (sp_port **porta = lista; *porta != nullptr; ++porta) {
        portas << QString::fromLocal8Bit(sp_get_port_name(*porta));
    }
    sp_free_port_list(lista);
    return portas;
}

std::unique_ptr<IDispositivoSerial>
SerialPluginImpl::obterDispositivoPelaPlataforma(const QString &porta,
                                                 std::optional<int> timeoutMillis) {
    return std::make_unique<DispositivoSerial>(porta, timeoutMillis);
}
