#pragma once

#include "printer/print_params.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The device handle of a USB printer. On Windows a kernel32 file handle of the device path; on
// Linux a descriptor of a printer device such as /dev/usb/lp0. Blocking calls: used from the
// background worker of a print.
class CommunicationHandler {
public:
    explicit CommunicationHandler(QString caminho);
    ~CommunicationHandler();
    CommunicationHandler(const CommunicationHandler &) = delete;
    CommunicationHandler &operator=(const CommunicationHandler &) = delete;

    // Opens the device for writing (existing devices only) and raises DTR. False when it does
    // not open.
    bool openConnection();
    void closeConnection();
    bool aberto() const;
    // Writes everything; false when the device refused part of it.
    bool escrever(const char *dados, qint64 tamanho);

    // 0 before the first open, -1 once closed, above 0 while open.
    std::intptr_t handle() const { return m_handle; }

private:
    QString m_caminho;
    std::intptr_t m_handle = 0;
};

// One USB print: checks the device, then writes the whole buffer (or byte by byte for slow
// printers). Errors are PrinterException.
class UsbSerialConnection {
public:
    // Takes `envioRapido` and the connection text; opens and closes the device twice as the
    // connection check.
    void connect(const PrintParams &params);
    void write(const QByteArray &bytes);
    // Opens and closes the device once; never fails.
    void testarDispositivo();

private:
    std::optional<QString> m_conexao;
    bool m_envioRapido = true;
};

// The path to open for a port as the installer typed it: a bare "COMn" becomes "\\.\COMn",
// the only form Windows opens from COM10 on (and accepts below); anything else is kept.
QString caminhoDoDispositivo(const QString &porta);

// Device paths of the connected USB printers. Windows: the USB printer device interfaces; Linux:
// the lp* nodes of `diretorio`, in number order.
QStringList getUsbPrinters(const QString &diretorio = QStringLiteral("/dev/usb"));
