#pragma once

#include "balanca_config.h"

#include <QByteArray>

// A continuously sending scale's bytes reach the port in arbitrary pieces: a UART driver wakes
// on the first byte, so one frame often takes two reads. The bytes after the last frame end
// wait here for the next piece instead of being parsed (and thrown away) on their own.
class MontadorQuadros {
public:
    // More than any frame of any model: a line that sends no frame end at all keeps only its
    // newest bytes, so garbage cannot grow memory.
    static constexpr qsizetype limitePendente = 256;

    explicit MontadorQuadros(EnumModeloBalanca modelo);

    // Appends `bytes` and returns everything up to and including the last frame end received
    // so far (empty while no frame has ended). Bytes above 0x7F (a wrong baud rate) are handed
    // over at once with all that is pending, so the parser reports them without waiting.
    QByteArray adicionar(const QByteArray &bytes);

    QByteArray pendente() const { return m_pendente; }
    void limpar() { m_pendente.clear(); }

private:
    bool fimDeQuadro(char byte) const;

    EnumModeloBalanca m_modelo;
    QByteArray m_pendente;
};
