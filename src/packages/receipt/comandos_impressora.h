#pragma once

#include "receipt/enum_printer_mode.h"

#include <QByteArray>

// The ESC/POS command set of a receipt printer with its defaults. `ComandosImpressora` applies the
// overrides of a compatibility mode; the ticket layout never changes, only these bytes do.
// Immutable after construction, so one value can be shared by the builder, the print service and
// the transports of the same ticket.
class IComandosImpressora {
public:
    virtual ~IComandosImpressora() = default;

    // First bytes of every buffer (ESC @).
    const QByteArray &comandoInicializacao() const { return m_comandoInicializacao; }
    // End of every text line, blank lines, optional end of a bit-image band (LF).
    const QByteArray &comandoAvancoLinha() const { return m_comandoAvancoLinha; }
    // Paper cut at the end of `Comprovante::cut` (ESC m).
    const QByteArray &comandoCorte() const { return m_comandoCorte; }
    // Head of every bit-image band (ESC *).
    const QByteArray &comandoImagem() const { return m_comandoImagem; }
    // Mode byte after `comandoImagem` (33: 24-dot double density).
    const QByteArray &densidadeImagem() const { return m_densidadeImagem; }
    // Bit value 1 of every ESC ! byte (font B).
    bool fonteReduzida() const { return m_fonteReduzida; }
    // A line feed follows each bit-image band.
    bool avancoAposFaixa() const { return m_avancoAposFaixa; }
    // The USB transport writes the whole buffer at once; false writes one byte per write.
    bool envioRapido() const { return m_envioRapido; }

    // ESC ! n with n = 1 (fonteReduzida) + 8 (negrito) + 16 (dobroAltura).
    QByteArray comandoDeFonteAdaptativo(bool negrito = false, bool dobroAltura = false) const;
    // The default-font command: `comandoDeFonteAdaptativo()` without options.
    QByteArray comandoRetornaFontePadrao() const { return comandoDeFonteAdaptativo(); }

protected:
    IComandosImpressora() = default;

    QByteArray m_comandoInicializacao{"\x1b\x40", 2};
    QByteArray m_comandoAvancoLinha{"\x0a", 1};
    QByteArray m_comandoCorte{"\x1b\x6d", 2};
    QByteArray m_comandoImagem{"\x1b\x2a", 2};
    QByteArray m_densidadeImagem{"\x21", 1};
    bool m_fonteReduzida = false;
    bool m_avancoAposFaixa = true;
    bool m_envioRapido = true;
};

class ComandosImpressora : public IComandosImpressora {
public:
    // The defaults (`desabilitado`).
    ComandosImpressora();
    // `value` is the stored number of the mode; a number no mode carries (5, or any unknown one)
    // keeps the defaults.
    explicit ComandosImpressora(int value);
    explicit ComandosImpressora(EnumPrinterMode modo);

    // The number given to the constructor.
    int value() const { return m_value; }

private:
    int m_value = EnumPrinterMode::desabilitado;
};
