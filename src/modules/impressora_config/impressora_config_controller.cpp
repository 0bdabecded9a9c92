/*
 * Searches for printers, prints the test ticket and keeps the busy and changed flags behind the
 * printer page, working on the store handed to load(). An action that shows progress raises its
 * flag, captures the result of a private coroutine, lowers the flag and then rethrows, so the
 * caller gets the error with the flag already down. Awaited device work goes through m_escopo,
 * which the destructor cancels. Until load() runs, the actions work on a new record instead of the
 * frame's settings.
 */
#include "impressora_config/impressora_config_controller.h"

#include "comprovante/parse_printer_device.h"
#include "hub/hub_atendimento.h"
#include "printer/printer_bluetooth.h"
#include "printer/printer_plugin_base.h"
#include "utils/app_exception.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

// The record from novo() keeps m_impressoraConfig non-null until load() replaces it, because the
// other methods dereference it unchecked.
ImpressoraConfigController::ImpressoraConfigController(
    std::shared_ptr<IComprovanteService> comprovanteService,
    std::shared_ptr<IVinculacaoService> vinculacaoService, Dispositivos dispositivos,
    QObject *parent)
    : QObject(parent)
    , m_comprovanteService(std::move(comprovanteService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_dispositivos(std::move(dispositivos))
    , m_impressoraConfig(ImpressoraConfigFactory::fromEntity(ImpressoraConfigEntity::novo())) {
    // Tested through the members, as the parameters have been moved from.
    if (!m_comprovanteService || !m_vinculacaoService) {
        throw AppException(QStringLiteral("ImpressoraConfigController sem serviços."));
    }
}

ImpressoraConfigController::~ImpressoraConfigController() {
    // Steps still waiting in the scope are cancelled while the members they use exist.
    m_escopo.cancel();
}

// Signals on a real change only: a run of edits that each set true notifies once, until the flag
// goes back to false.
void ImpressoraConfigController::setFormChanged(bool valor) {
    if (m_formChanged != valor) {
        m_formChanged = valor;
        Q_EMIT formChangedChanged();
    }
}

void ImpressoraConfigController::setIsLoading(bool valor) {
    if (m_isLoading != valor) {
        m_isLoading = valor;
        Q_EMIT isLoadingChanged();
    }
}

void ImpressoraConfigController::setImprimindo(bool valor) {
    if (m_imprimindo != valor) {
        m_imprimindo = valor;
        Q_EMIT imprimindoChanged();
    }
}

QCoro::Task<> ImpressoraConfigController::load(std::shared_ptr<ImpressoraConfigStore> store) {
    if (!store) {
        throw AppException(QStringLiteral("Configuração da impressora não informada."));
    }
    // The flag starts out true, so the first load emits nothing here.
    setIsLoading(true);
    // Replaced before the preparation, which reads the printer type from m_impressoraConfig.
    m_impressoraConfig = std::move(store);
    Q_EMIT impressoraConfigChanged();
    const Resultado<void> preparada = co_await capturar(prepararImpressora());
    setIsLoading(false);
    preparada.relancar();
}

QCoro::Task<> ImpressoraConfigController::prepararImpressora() {
    if (m_impressoraConfig->isBluetooth()) {
        co_await carregarDispositivosPareados();
    }
    if (PrinterPluginBase::hasInnerPrinter()) {
        m_impressoraConfig->setImpressoraHabilitada(true);
    }
}

QCoro::Task<> ImpressoraConfigController::carregarDispositivosPareados() {
    // Emptied and announced before the search, so that old devices do not stay listed while it
    // runs or after it fails.
    m_dispositivosPareados.clear();
    Q_EMIT dispositivosPareadosChanged();
    const EnumPrinterType tipo = m_impressoraConfig->tipoComunicacaoImpressora();
    std::shared_ptr<IPrinterPlugin> plugin;
    if (tipo == EnumPrinterType::usbSerial) {
        // The folder of device files is this controller's, not the process's.
        plugin =
            std::make_shared<PrinterUsbSerial>(LimitesTempo::escritaUsb, m_dispositivos.pastaUsb);
    } else {
        plugin = co_await m_escopo.guard(PrinterPluginBase::getPluginByPrinterType(tipo));
    }
    // The plugin is held in the coroutine's frame and so outlives the search it runs.
    const QList<PrinterDevice> dispositivos = co_await m_escopo.guard(plugin->getPrintersDevices());
    // A search started meanwhile already cleared the list: the last one to end wins.
    m_dispositivosPareados.clear();
    for (const PrinterDevice &dispositivo : dispositivos) {
        m_dispositivosPareados << ImpressoraConfigFactory::fromEntity(
            PrinterPluginBaseApp::parseFromPrinterDevice(dispositivo));
    }
    Q_EMIT dispositivosPareadosChanged();
}

QCoro::Task<> ImpressoraConfigController::imprimirTeste() {
    setImprimindo(true);
    const Resultado<void> impresso = co_await capturar(imprimirComVinculacao());
    setImprimindo(false);
    impresso.relancar();
}

QCoro::Task<> ImpressoraConfigController::imprimirComVinculacao() {
    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
    // With no pairing stored the test fails here, before the ticket service is called.
    if (!vinculacao) {
        throw NaoVinculadoException();
    }
    const std::shared_ptr<IComprovanteService> service = m_comprovanteService;
    co_await m_escopo.guard(service->imprimirTeste(m_impressoraConfig->toEntity(), *vinculacao));
}

QCoro::Task<> ImpressoraConfigController::desconectarDispositivo() {
    if (m_impressoraConfig->tipoComunicacaoImpressora() == EnumPrinterType::bluetooth) {
        // Lives in the coroutine's frame until the awaited disconnect ends.
        PrinterBluetooth bluetooth;
        co_await m_escopo.guard(bluetooth.disconnect());
    }
}

QCoro::Task<> ImpressoraConfigController::configurarBluetooth() {
#ifdef Q_OS_WIN
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:bluetooth")));
#endif
    // openUrl() does not wait for the user, and outside Windows nothing is opened; the fixed wait
    // and the search run in both cases.
    setIsLoading(true);
    const Resultado<void> buscados = co_await capturar(esperarEBuscar());
    setIsLoading(false);
    buscados.relancar();
}

QCoro::Task<> ImpressoraConfigController::esperarEBuscar() {
    // 5000 ms by default. The search after it follows the type being edited at that moment.
    co_await m_escopo.sleep(m_dispositivos.esperaConfigurarBluetooth);
    co_await carregarDispositivosPareados();
}

QString ImpressoraConfigController::formatPrinterName(const QString &path) {
    static const QString portaSerial = QStringLiteral("\\\\.\\");
    static const QString interfaceUsb = QStringLiteral("\\??\\");
    if (path.contains(portaSerial)) {
        return QString(path).remove(portaSerial);
    }
    if (path.contains(interfaceUsb)) {
        const QStringList partes = QString(path).remove(interfaceUsb).split(QLatin1Char('#'));
        return QStringLiteral("USB - ") + (partes.size() >= 3 ? partes.at(2) : path);
    }
    return path;
}
