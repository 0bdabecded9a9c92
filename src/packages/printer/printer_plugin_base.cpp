/*
 * Hands out transports built by IPrinterPlugin::getPrinter under shared ownership, and answers the
 * built-in printer queries from one lazily created object. Neither coroutine awaits anything, so
 * an error from getPrinter surfaces when the caller awaits the task.
 */
#include "printer/printer_plugin_base.h"

PrinterPluginBase &PrinterPluginBase::instance() {
    static PrinterPluginBase instancia;
    return instancia;
}

QCoro::Task<std::shared_ptr<IPrinterPlugin>>
PrinterPluginBase::getPluginByPrinterType(EnumPrinterType type) {
    if (type != EnumPrinterType::network) {
        instance();
    }
    co_return std::shared_ptr<IPrinterPlugin>(IPrinterPlugin::getPrinter(type));
}

QCoro::Task<> PrinterPluginBase::loadInnerPrinter() {
    instance().m_innerPrinterDevice.reset();
    co_return;
}

bool PrinterPluginBase::hasInnerPrinter() {
    return instance().m_innerPrinterDevice.has_value();
}

std::optional<PrinterDevice> PrinterPluginBase::getInnerPrinterDevice() {
    return instance().m_innerPrinterDevice;
}
