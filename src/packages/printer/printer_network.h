#pragma once

#include "printer/i_printer_plugin.h"
#include "utils/limites_tempo.h"

#include <QAbstractSocket>

#include <chrono>
#include <exception>

// Raw TCP to a network printer ("host:porta"). Stateless: each print connects, sends and closes.
class PrinterNetwork : public IPrinterPlugin {
public:
    static constexpr std::chrono::milliseconds limiteConexaoPadrao =
        LimitesTempo::conexaoImpressora;
    static constexpr std::chrono::milliseconds limiteEnvioPadrao = LimitesTempo::envioImpressora;

    // `limiteConexao`: how long a connection may take before it counts as timed out.
    // `limiteEnvio`: how long the printer may take, once connected, to take every byte and see
    // the connection closed (a printer that stops reading fills the socket buffers and would
    // keep the print waiting); past it the print fails with the same time-out text.
    explicit PrinterNetwork(std::chrono::milliseconds limiteConexao = limiteConexaoPadrao,
                            std::chrono::milliseconds limiteEnvio = limiteEnvioPadrao);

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
    std::chrono::milliseconds m_limiteEnvio;
};
