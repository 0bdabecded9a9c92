#pragma once

#include "printer/i_printer_plugin.h"
#include "utils/limites_tempo.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>

// A USB printer opened as a device file (a Windows device path or COM port; /dev/usb/lp* on
// Linux). Stateless: each print opens, writes and closes.
class PrinterUsbSerial : public IPrinterPlugin {
public:
    // Where Linux keeps the printer device files (lp0, lp1, ...).
    static inline const QString pastaDispositivosPadrao = QStringLiteral("/dev/usb");

    // `limiteEscrita`: how long the device may take to take the whole ticket.
    // `pastaDispositivos`: the folder whose lp* device files are listed (Linux; Windows asks the
    // device setup functions instead).
    explicit PrinterUsbSerial(std::chrono::milliseconds limiteEscrita = LimitesTempo::escritaUsb,
                              QString pastaDispositivos = pastaDispositivosPadrao)
        : m_limiteEscrita(limiteEscrita)
        , m_pastaDispositivos(std::move(pastaDispositivos)) {}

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
    QString m_pastaDispositivos;
};
