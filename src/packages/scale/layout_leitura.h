#pragma once

#include "balanca_config.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The answer formats of the scales: bytes in, weight in kilograms out. Pure functions, used by
// the polled reading and by the listening monitor alike. Depends only on Qt Core and the scale
// errors, so it builds on its own (the fuzz target does that).
class LayoutLeitura {
public:
    // Decodes `bytes` as 7-bit ASCII (BalancaException with the baud-rate text when a byte is
    // above 0x7F) and parses it in the format of `config.modeloBalanca`: toledo, upx, elgin and
    // filizola speak the Toledo format, urano its own. A config without a model fails with
    // BalancaException.
    static double all(const QByteArray &bytes, const BalancaConfig &config);

    // Toledo frames: STX + 5 characters + ETX (status letters I/N/S apply) or STX + 6
    // characters + CR. The last complete frame wins; a value with "." is in kilograms, without
    // it in grams. Raises LeituraBalancaPesoInstavelException (no frame, or "I"),
    // LeituraBalancaException ("Peso negativo.", "Peso acima", or a frame that is no number).
    static double toledo(const QString &text);

    // Urano lines "PESO <x>: <number> kg"; the last one wins. Falls back to `uranoFallback`;
    // without any number, LeituraBalancaPesoInstavelException. A number with a decimal comma is
    // in kilograms; otherwise dots are thousands separators and the value is in grams.
    static double urano(const QString &text);

    // First number with three decimals (optionally after ST/US and before a unit) that is
    // greater than 0, with "," turned into "."; otherwise the last such number; none when the
    // text holds no such number.
    static std::optional<QString> uranoFallback(const QString &text);
};
