#pragma once

#include "printer/i_printer_plugin.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// Picks the transport of a printer type and holds the slot of a terminal's built-in printer.
// That printer is driven by the maker's own kit, which this system does not contain, so the
// slot always stays empty. Process-wide single instance, created on first use.
class PrinterPluginBase {
public:
    static PrinterPluginBase &instance();

    // A new transport for `type` (IPrinterPlugin::getPrinter, with its errors).
    static QCoro::Task<std::shared_ptr<IPrinterPlugin>>
    getPluginByPrinterType(EnumPrinterType type);
    // Called once at start-up: there is no built-in printer.
    static QCoro::Task<> loadInnerPrinter();
    static bool hasInnerPrinter();
    static std::optional<PrinterDevice> getInnerPrinterDevice();

private:
    PrinterPluginBase() = default;

    std::optional<PrinterDevice> m_innerPrinterDevice;
};
