#pragma once

#include "balanca_config.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The answer formats of the scales: bytes in, weight in kilograms out, in time linear in the
// answer's length. Pure functions, used by the polled reading and by the listening monitor alike.
// Depends only on Qt Core and the scale errors, so it builds on its own (the fuzz target does
// that).
class LayoutLeitura {
public:
    // Decodes `bytes` as 7-bit ASCII (BalancaException with the baud-rate text when a byte is
    // above 0x7F; for the Urano models the parameters of ESC codes are not text and are not
    // checked) and parses it in the format of `config.modeloBalanca`: toledo, upx, elgin and
    // filizola speak the STX frame format, urano and urano-eot the Urano lines. A config without
    // a model fails with BalancaException.
    static double all(const QByteArray &bytes, const BalancaConfig &config);

    // STX frames ended by ETX or CR: a weight field of 5 to 8 characters (Toledo's five digits
    // or six characters, Elgin's "01.006"), optionally followed by "kg" (Toledo 9098); a longer
    // frame (Filizola's weight, price and total) has the weight in its first 6 characters. The
    // last complete frame wins. Its first character I (moving), N (negative) or S (overload) is
    // a status; a value with "." or "," is in kilograms, without one in grams. Raises
    // LeituraBalancaPesoInstavelException (no frame, or "I"), LeituraBalancaException ("Peso
    // negativo.", "Peso acima", or a frame that is no number).
    static double toledo(const QString &text);

    // Urano lines "PESO <x>: <number> kg", printer-style ones with ESC codes around them; the
    // last one wins. A printer-style line without "*" before PESO is a weight still moving.
    // Falls back to `uranoFallback`; without any number, LeituraBalancaPesoInstavelException. A
    // number with a decimal comma is in kilograms; otherwise dots are thousands separators and
    // the value is in grams.
    static double urano(const QString &text);

    // True while the answer's last frame has begun and not ended (the rest is still on the
    // line): an STX after the last ETX/CR, or a Urano line without its CR/LF. Never for an
    // answer with a byte above 0x7F, which is unreadable however it ends.
    static bool quadroAberto(const QByteArray &bytes, EnumModeloBalanca modelo);

    // True when `bytes` hold at least one frame of `modelo`'s format, whatever it says (a
    // weight, moving, negative, overload): false for an answer in another model's format.
    static bool quadroReconhecido(const QByteArray &bytes, EnumModeloBalanca modelo);

    // `bytes` without ESC codes (ESC, the command byte and its parameters).
    static QByteArray semCodigosEsc(const QByteArray &bytes);

    // First number with three decimals (optionally after ST/US and before a unit) that is
    // greater than 0, with "," turned into "."; otherwise the last such number; none when the
    // text holds no such number.
    static std::optional<QString> uranoFallback(const QString &text);
};
