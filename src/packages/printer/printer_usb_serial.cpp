/*
 * Prints through a UsbSerialConnection that lives for one call. connect must run before write,
 * because it stores the connection text and the sending mode that write uses.
 */
#include "printer/printer_usb_serial.h"

#include "printer/usb_serial_connection.h"

#include <QSet>

QCoro::Task<> PrinterUsbSerial::print(PrintParams params) {
    imprimir(params);
    co_return;
}

void PrinterUsbSerial::imprimir(const PrintParams &params) const {
    UsbSerialConnection conexao(m_limiteEscrita);
    try {
        conexao.connect(params);
        conexao.write(params.bytes);
    } catch (...) {
        // A failed reopening here throws nothing, so the caller still gets the original error.
        conexao.testarDispositivo();
        throw;
    }
    conexao.testarDispositivo();
}

QCoro::Task<QList<PrinterDevice>> PrinterUsbSerial::getPrintersDevices() {
    co_return dispositivosDosCaminhos(getUsbPrinters(m_pastaDispositivos));
}

QList<PrinterDevice> PrinterUsbSerial::dispositivosDosCaminhos(const QStringList &caminhos) {
    QList<PrinterDevice> dispositivos;
    QSet<QString> vistos;
    for (const QString &caminho : caminhos) {
        // A path without "{", such as /dev/usb/lp0, is its own key, so lp0 and lp1 both stay
        // listed.
        const QString chave = caminho.section(QLatin1Char('{'), 0, 0);
        if (vistos.contains(chave)) {
            continue;
        }
        vistos.insert(chave);
        dispositivos << PrinterDevice{QStringLiteral("Impressora USB"), caminho,
                                      EnumPrinterType::usbSerial};
    }
    return dispositivos;
}
