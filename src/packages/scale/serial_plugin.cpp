/*
 * Lists the machine's serial ports under names that survive replugging, and keeps the process-wide
 * object that does it. A listing takes the system names from libserialport, resolves each to its
 * canonical path and looks that up in tables of links read afresh from the configured folders. The
 * instance is created on first use and replaced under one mutex, which protects the pointer but
 * not the use of the object afterwards.
 */
#include "serial_plugin.h"

#include "balanca_exception.h"
#include "porta_serial_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <libserialport.h>

#include <mutex>

namespace {

std::mutex &mutexInstancia() {
    static std::mutex mutex;
    return mutex;
}

// Must be called with the mutex held, as both callers do.
std::unique_ptr<SerialPlugin> &instanciaAtual() {
    static std::unique_ptr<SerialPlugin> instancia;
    return instancia;
}

// The links of one folder by the canonical path they resolve to; the first in name order wins.
// A broken link resolves to nothing and is left out.
QHash<QString, QString> linksPorDestino(const QString &pasta) {
    QHash<QString, QString> links;
    // QDir::System is needed because the links lead to device nodes, which are not regular files.
    const QFileInfoList entradas =
        QDir(pasta).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entrada : entradas) {
        if (!entrada.isSymLink()) {
            continue;
        }
        const QString destino = entrada.canonicalFilePath();
        if (!destino.isEmpty() && !links.contains(destino)) {
            links.insert(destino, entrada.absoluteFilePath());
        }
    }
    return links;
}

} // namespace

QString PortaSerialListada::rotulo() const {
    if (porta == nomeSistema) {
        return nomeSistema;
    }
    // For example, a link named usb-A to /dev/ttyUSB0 shows as "usb-A (/dev/ttyUSB0)".
    return QStringLiteral("%1 (%2)").arg(QFileInfo(porta).fileName(), nomeSistema);
}

SerialPlugin::~SerialPlugin() = default;

QList<PortaSerialListada> SerialPlugin::listarPortas() {
    QList<PortaSerialListada> portas;
    for (const QString &nome : listarPortasDisponiveis()) {
        portas.append({nome, nome});
    }
    return portas;
}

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
    // The old instance is destroyed with the mutex held, so its destructor must not call
    // instance().
    instanciaAtual() = std::move(plugin);
}

QStringList SerialPluginImpl::pastasNomesEstaveisPadrao() {
    return {QStringLiteral("/dev/serial/by-id"), QStringLiteral("/dev/serial/by-path")};
}

SerialPluginImpl::SerialPluginImpl(QStringList pastasNomesEstaveis)
    : m_pastasNomesEstaveis(std::move(pastasNomesEstaveis)) {}

// Built on listarPortas, the reverse of the base class, whose listarPortas calls this method. An
// override that falls back to the base version would recurse without end.
QStringList SerialPluginImpl::listarPortasDisponiveis() {
    QStringList portas;
    for (const PortaSerialListada &porta : listarPortas()) {
        portas << porta.porta;
    }
    return portas;
}

QList<PortaSerialListada> SerialPluginImpl::listarPortas() {
    const QStringList nomes = listarPortasDoSistema();
    QList<QHash<QString, QString>> pastas;
    for (const QString &pasta : m_pastasNomesEstaveis) {
        pastas << linksPorDestino(pasta);
    }
    QList<PortaSerialListada> portas;
    for (const QString &nome : nomes) {
        PortaSerialListada porta{nome, nome};
        // Empty when the name is not an existing path, as with COM3; the port then keeps its
        // system name.
        const QString destino = QFileInfo(nome).canonicalFilePath();
        for (const QHash<QString, QString> &links : pastas) {
            if (const auto link = links.constFind(destino);
                !destino.isEmpty() && link != links.cend()) {
                porta.porta = *link;
                // Folder order is the order of preference, so a by-id link beats a by-path one by
                // default.
                break;
            }
        }
        portas << porta;
    }
    return portas;
}

QStringList SerialPluginImpl::listarPortasDoSistema() {
    sp_port **lista = nullptr;
    const sp_return resultado = sp_list_ports(&lista);
    if (resultado < 0) {
        if (resultado == SP_ERR_MEM || (resultado == SP_ERR_FAIL && sp_last_error_code() != 0)) {
            scale_detail::lancarErroLibserialport(resultado);
        }
        return {};
    }
    QStringList portas;
    for (sp_port **porta = lista; *porta != nullptr; ++porta) {
        portas << QString::fromLocal8Bit(sp_get_port_name(*porta));
    }
    // Frees the port objects too, which is why the names were copied first.
    sp_free_port_list(lista);
    return portas;
}

std::unique_ptr<IDispositivoSerial>
SerialPluginImpl::obterDispositivoPelaPlataforma(const QString &porta,
                                                 std::optional<int> timeoutMillis) {
    return std::make_unique<DispositivoSerial>(porta, timeoutMillis);
}
