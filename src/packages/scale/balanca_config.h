#pragma once

// The enumerations of the scale parameters, each in its own file. Each value carries the number
// stored in the settings
// (`value()`), a display text and, for the serial line settings, a description. The enumerators
// are the numbers themselves, so `switch` works and converting to int gives the stored number.
// `values()` lists them in declaration order, which is the order of the settings drop-downs.

#include "scale/enum_estabilizacao.h"
#include "scale/enum_modelo_balanca.h"
#include "scale/enum_parity.h"
#include "scale/enum_stop_bits.h"

#include <QString>

#include <optional>

// How to talk to one scale.
struct BalancaConfig {
    // Text of `porta` that asks for automatic port detection.
    static inline const QString textoPortaAutomatica = QStringLiteral("Automática");

    std::optional<EnumModeloBalanca> modeloBalanca;
    // Port name as the operating system spells it (COM3, /dev/ttyUSB0) or "Automática".
    std::optional<QString> porta;
    int baudRate = 0;
    int bits = 0;
    std::optional<EnumParity> parity;
    std::optional<EnumStopBits> stopBits;
    // Wait between a request and looking for the answer, and settling pause after configuring.
    int sleep = 0;
    // How long after a request the rest of a begun answer is waited for.
    int tempoLimite = 0;
    // The scale sends its weight by itself (listen mode) instead of answering requests.
    bool leituraContinua = false;
    // The rule that declares a plate weighed, and the polling cadence that goes with it.
    EnumEstabilizacao estabilizacao = EnumEstabilizacao::rapida;

    static inline const QString textoSemModelo = QStringLiteral("Selecione o modelo.");
    static inline const QString textoSemPorta = QStringLiteral("Informe a porta de comunicação.");
    static inline const QString textoSemParity =
        QStringLiteral("Selecione o parity de comunicação.");
    static inline const QString textoSemStopBits =
        QStringLiteral("Selecione o stop bits de comunicação.");

    // True exactly when `porta` is "Automática" (case- and accent-sensitive).
    bool portaAutomatica() const { return porta.has_value() && *porta == textoPortaAutomatica; }

    // The first missing parameter without which the scale cannot be opened (model, port not
    // blank, parity, stop bits, in that order) as the text shown to the installer; none when
    // nothing is missing.
    std::optional<QString> faltando() const;

    bool operator==(const BalancaConfig &) const = default;
};
