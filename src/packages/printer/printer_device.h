#pragma once

#include "printer/enum_printer_type.h"

#include <QString>

// A printer a transport can reach; `endereco` is the connection text of its transport.
struct PrinterDevice {
    QString nome;
    QString endereco;
    EnumPrinterType tipo = EnumPrinterType::usbSerial;

    bool operator==(const PrinterDevice &) const = default;
};
