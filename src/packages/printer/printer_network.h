#pragma once

#include "printer/i_printer_plugin.h"

#include <QAbstractSocket>

#include <chrono>
#include <exception>

// Raw TCP to a network printer ("host:porta"). Stateless: each print connects, sends and closes.
class PrinterNetwork : public IPrinterPlugin {
public:
    static constexpr std::chrono::milliseconds limiteConexaoPadrao{8000};

    // `limiteConexao`: how long a connection may take before it counts as timed out.
    explicit PrinterNetwork(std::chrono::milliseconds limiteConexao = limiteConexaoPadrao);

    // Every PrinterException ends with a line break and `IP configurado: "<texto>"`.
    QCoro::Task<> print(PrintParams params) override;
    // Network printers are typed in, never listed.
    QCoro::Task<QList<PrinterDevice>> getPrintersDevices() override;

    // The error a failed socket gives, by meaning: host not found or unreachable ->
    // PrinterCommunicationErrorException; refused and timed out -> PrinterException with their
    // texts; anything else -> SocketException with the socket's text.
    static std::exception_ptr mapearErroSocket(QAbstractSocket::SocketError erro,
                                               const QString &texto);

private:
    QCoro::Task<> enviar(QString host, quint16 porta, QByteArray bytes);

    std::chrono::milliseconds m_limiteConexao;
};
