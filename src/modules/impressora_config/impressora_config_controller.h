#pragma once

#include "comprovante/i_comprovante_service.h"
#include "printer/printer_usb_serial.h"
#include "records/impressora_config/impressora_config_store.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// Where the printer page searches for devices. Tests register one with a folder of their own
// device files; the application uses the defaults.
struct DispositivosImpressora {
    QString pastaUsb = PrinterUsbSerial::pastaDispositivosPadrao;
    // How long "CONFIGURAR BLUETOOTH" waits for the user before searching again.
    std::chrono::milliseconds esperaConfigurarBluetooth{5000};
};

// The printer page's state and actions on the settings frame's own store: whatever changes here
// is what the frame saves. Lives as long as the printer module; each opening of the page loads
// the frame's store again.
class ImpressoraConfigController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool imprimindo READ imprimindo NOTIFY imprimindoChanged)
    Q_PROPERTY(bool formChanged READ formChanged WRITE setFormChanged NOTIFY formChangedChanged)

public:
    using Dispositivos = DispositivosImpressora;

    ImpressoraConfigController(std::shared_ptr<IComprovanteService> comprovanteService,
                               std::shared_ptr<IVinculacaoService> vinculacaoService,
                               Dispositivos dispositivos = {}, QObject *parent = nullptr);
    ~ImpressoraConfigController() override;

    const std::shared_ptr<ImpressoraConfigStore> &impressoraConfig() const {
        return m_impressoraConfig;
    }
    // The devices of the last search, each as a new printer record's store.
    const QList<std::shared_ptr<ImpressoraConfigStore>> &dispositivosPareados() const {
        return m_dispositivosPareados;
    }
    bool isLoading() const { return m_isLoading; }
    bool imprimindo() const { return m_imprimindo; }
    bool formChanged() const { return m_formChanged; }
    void setFormChanged(bool valor);
    void setIsLoading(bool valor);

    // Makes `store` the one edited; a Bluetooth record also searches its devices. A failure is
    // raised after isLoading went back to false.
    QCoro::Task<> load(std::shared_ptr<ImpressoraConfigStore> store);
    // Replaces the devices with those the transport of the edited type finds now.
    QCoro::Task<> carregarDispositivosPareados();
    // The test ticket on the values being edited (saved or not), with the stored pairing's
    // company.
    QCoro::Task<> imprimirTeste();
    // Closes the open Bluetooth connection when the edited type is Bluetooth.
    QCoro::Task<> desconectarDispositivo();
    // Opens the system's Bluetooth settings where there are any, waits for the user and searches
    // the paired devices again (isLoading meanwhile).
    QCoro::Task<> configurarBluetooth();

    // The text shown for a USB device path: "\\.\COM3" as "COM3", an interface path
    // "\??\USB#VID...#instancia#{...}" as "USB - instancia", anything else unchanged.
    static QString formatPrinterName(const QString &path);

Q_SIGNALS:
    void impressoraConfigChanged();
    void dispositivosPareadosChanged();
    void isLoadingChanged();
    void imprimindoChanged();
    void formChangedChanged();

private:
    void setImprimindo(bool valor);
    // The steps each public action runs with its flag raised; the flag goes down whether they
    // succeed or fail, but not after the controller is gone.
    QCoro::Task<> prepararImpressora();
    QCoro::Task<> imprimirComVinculacao();
    QCoro::Task<> esperarEBuscar();

    std::shared_ptr<IComprovanteService> m_comprovanteService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    Dispositivos m_dispositivos;
    std::shared_ptr<ImpressoraConfigStore> m_impressoraConfig;
    QList<std::shared_ptr<ImpressoraConfigStore>> m_dispositivosPareados;
    bool m_isLoading = true;
    bool m_imprimindo = false;
    bool m_formChanged = false;
    CoroutineScope m_escopo;
};
