/*
 * Chooses a printer's command bytes once, at construction: the other constructors delegate to the
 * one taking an int, whose switch overrides inherited defaults.
 */
#include "receipt/comandos_impressora.h"

QByteArray IComandosImpressora::comandoDeFonteAdaptativo(bool negrito, bool dobroAltura) const {
    const int n = (m_fonteReduzida ? 1 : 0) + (negrito ? 8 : 0) + (dobroAltura ? 16 : 0);
    QByteArray comando("\x1b\x21", 2);
    // Appended even when 0, which clears the earlier options; font B with bold gives 1 + 8 = 9.
    comando.append(static_cast<char>(n));
    return comando;
}

ComandosImpressora::ComandosImpressora()
    : ComandosImpressora(EnumPrinterMode::desabilitado) {}

ComandosImpressora::ComandosImpressora(EnumPrinterMode modo)
    : ComandosImpressora(modo.value()) {}

ComandosImpressora::ComandosImpressora(int value)
    : m_value(value) {
    switch (value) {
    case EnumPrinterMode::modo1:
        // LF first, then font B for everything; these printers have no cutter and take the
        // bands in their own density.
        m_comandoInicializacao = QByteArray("\x0a\x1b\x21\x01", 4);
        // Makes the return to the default font send ESC ! 1, matching the initialisation bytes, so
        // font B survives each text.
        m_fonteReduzida = true;
        m_comandoCorte = QByteArray(1, '\0');
        m_densidadeImagem = QByteArray(1, '\x33');
        m_avancoAposFaixa = false;
        m_envioRapido = false;
        break;
    case EnumPrinterMode::modo2:
        m_envioRapido = false;
        break;
    case EnumPrinterMode::elgin:
        m_comandoCorte = QByteArray("\x1d\x56\x01", 3);
        break;
    case EnumPrinterMode::pos:
    case EnumPrinterMode::modo3:
        m_avancoAposFaixa = false;
        break;
    // The defaults stay, yet `value()` still reports the number given.
    default:
        break;
    }
}
