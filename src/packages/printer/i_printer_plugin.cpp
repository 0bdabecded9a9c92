/*
 * Maps a printer type to a new transport object that the caller alone owns, or throws when there
 * is none to create.
 */
#include "printer/i_printer_plugin.h"

#include "printer/printer_bluetooth.h"
#include "printer/printer_exception.h"
#include "printer/printer_network.h"
#include "printer/printer_usb_serial.h"

std::unique_ptr<IPrinterPlugin> IPrinterPlugin::getPrinter(EnumPrinterType type) {
    switch (type) {
    case EnumPrinterType::bluetooth:
        return std::make_unique<PrinterBluetooth>();
    case EnumPrinterType::usbSerial:
        return std::make_unique<PrinterUsbSerial>();
    case EnumPrinterType::network:
        return std::make_unique<PrinterNetwork>();
    case EnumPrinterType::sdk:
        throw PrinterException(QStringLiteral("Para o tipo SDK, utilize o kit_terminal."));
    }
    // Reached when the type holds a number outside the enumerators, such as 9 cast to `Valor`,
    // since the switch has no default.
    throw PrinterException(QStringLiteral("Comunicação com a impressora não suportada."));
}
