#pragma once

#include "printer/print_params.h"
#include "utils/limites_tempo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

// The device handle of a USB printer. On Windows a kernel32 file handle of the device path; on
// Linux a descriptor of a printer device such as /dev/usb/lp0. Blocking calls, each bounded by
// the deadline it is given: used from the background worker of a print.
class CommunicationHandler {
public:
    using Prazo = std::chrono::steady_clock::time_point;
    enum class Escrita {
        concluida,
        // The device refused part of the bytes.
        recusada,
        // The device did not take every byte before the deadline.
        tempoEsgotado,
    };

    explicit CommunicationHandler(QString caminho);
    ~CommunicationHandler();
    CommunicationHandler(const CommunicationHandler &) = delete;
    CommunicationHandler &operator=(const CommunicationHandler &) = delete;

    // Opens the device for writing (existing devices only) and raises DTR. False when it does
    // not open.
    bool openConnection();
    void closeConnection();
    bool aberto() const;
    // Writes everything, waiting for a device whose buffer is full at most until `prazo`. Linux:
    // every device; Windows: COM ports (other device paths ignore the deadline).
    Escrita escrever(const char *dados, qint64 tamanho, Prazo prazo);
    // Throws away what the device still holds to send (serial and terminal devices), so that
    // closing it after a time-out does not wait for that output to drain.
    void descartarPendentes();

    // 0 before the first open, -1 once closed, above 0 while open.
    std::intptr_t handle() const { return m_handle; }
    // The system's code of the last failure (errno), 0 when none was seen.
    int ultimoErro() const { return m_ultimoErro; }

private:
    QString m_caminho;
    std::intptr_t m_handle = 0;
    int m_ultimoErro = 0;
};

// One USB print: checks the device, then writes the whole buffer (or byte by byte for slow
// printers) within `limiteEscrita`. Errors are PrinterException; a device that does not take
// the bytes in time gives the printers' time-out text.
class UsbSerialConnection {
public:
    explicit UsbSerialConnection(std::chrono::milliseconds limiteEscrita = LimitesTempo::escritaUsb)
        : m_limiteEscrita(limiteEscrita) {}

    // Takes `envioRapido` and the connection text; opens and closes the device twice as the
    // connection check.
    void connect(const PrintParams &params);
    void write(const QByteArray &bytes);
    // Opens and closes the device once; never fails.
    void testarDispositivo();

private:
    std::chrono::milliseconds m_limiteEscrita;
    std::optional<QString> m_conexao;
    bool m_envioRapido = true;
};

// The path to open for a port as the installer typed it: a bare "COMn" becomes "\\.\COMn",
// the only form Windows opens from COM10 on (and accepts below); anything else is kept.
QString caminhoDoDispositivo(const QString &porta);

// Device paths of the connected USB printers. Windows: the USB printer device interfaces; Linux:
// the lp* nodes of `diretorio`, in number order.
QStringList getUsbPrinters(const QString &diretorio = QStringLiteral("/dev/usb"));
