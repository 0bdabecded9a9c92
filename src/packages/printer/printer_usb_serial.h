#pragma once

#include "printer/i_printer_plugin.h"
#include "utils/limites_tempo.h"

#include <QStringList>

#include <chrono>

// A USB printer opened as a device file (a Windows device path or COM port; /dev/usb/lp* on
// Linux). Stateless: each print opens, writes and closes.
class PrinterUsbSerial : public IPrinterPlugin {
public:
    // `limiteEscrita`: how long the device may take to take the whole ticket.
    explicit PrinterUsbSerial(std::chrono::milliseconds limiteEscrita = LimitesTempo::escritaUsb)
        : m_limiteEscrita(limiteEscrita) {}

    // Runs `imprimir` on the caller's thread; the print service calls `imprimir` from its
    // background worker instead.
    QCoro::Task<> print(PrintParams params) override;
    QCoro::Task<QList<PrinterDevice>> getPrintersDevices() override;

    // The blocking print: connection check, write, check again.
    void imprimir(const PrintParams &params) const;

    // One "Impressora USB" per printer: paths that share the part before the first "{" are
    // interfaces of the same printer and only the first is kept.
    static QList<PrinterDevice> dispositivosDosCaminhos(const QStringList &caminhos);

private:
    std::chrono::milliseconds m_limiteEscrita;
};
