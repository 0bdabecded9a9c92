#pragma once

#include "printer/enum_printer_type.h"
#include "printer/print_params.h"
#include "printer/printer_device.h"

#include <QCoroTask>
#include <QList>

#include <memory>

// A way to reach receipt printers.
class IPrinterPlugin {
public:
    virtual ~IPrinterPlugin() = default;

    // Completes when the bytes were handed over; fails with a PrinterException.
    virtual QCoro::Task<> print(PrintParams params) = 0;
    // The printers this transport can reach now.
    virtual QCoro::Task<QList<PrinterDevice>> getPrintersDevices() = 0;

    // A new transport for `type`. The SDK type (the built-in printer of a terminal, driven by
    // the maker's own kit) and unknown numbers fail with a PrinterException.
    static std::unique_ptr<IPrinterPlugin> getPrinter(EnumPrinterType type);
};
