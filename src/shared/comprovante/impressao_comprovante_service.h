#pragma once

#include "receipt/comandos_impressora.h"
#include "receipt/comprovante.h"
#include "records/impressora_config/impressora_config_entity.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// One sending of a finished receipt to the configured printer. USB printers are written from a
// background worker (blocking device calls); the other transports from the caller.
class ImpressaoComprovanteService {
public:
    ImpressaoComprovanteService(Comprovante &comprovante, ImpressoraConfigEntity impressoraConfig,
                                ComandosImpressora config);

    // Completes after the transport took the bytes and, in `modo1`, after the pacing wait.
    // Fails with PrinterDisabledException before any connection when printing is off, and with
    // the transport's errors unchanged.
    QCoro::Task<> imprimir();

    // The connection text of the configured transport, or none.
    static std::optional<QString> getStringConnectionImpressora(const ImpressoraConfigEntity &i);
    // The pause a `modo1` printer needs after a buffer: 140 ms per line feed byte (bit-image
    // data included) plus 700 ms up to 5000 bytes, 1300 ms above. Zero in other modes.
    static std::chrono::milliseconds esperaAposEnvio(const QByteArray &bytes,
                                                     const ImpressoraConfigEntity &impressora,
                                                     const ComandosImpressora &config);

private:
    QCoro::Task<> _smartDelay(const QByteArray &bytes);

    Comprovante &m_comprovante;
    ImpressoraConfigEntity m_impressoraConfig;
    ComandosImpressora m_config;
};
