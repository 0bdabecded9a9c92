#pragma once

#include <QList>
#include <QString>

// The applications the pairing service can name in its pairing data. `outroAplicativo` (code 4)
// is another application of the maker: it converts, but no back-end exists here for it, so it
// never becomes a pairing record.
class AplicativoEnum {
public:
    enum Valor : int { trama = 1, orbe = 2, lojaTeste = 3, outroAplicativo = 4 };

    constexpr AplicativoEnum(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;

    static const QList<AplicativoEnum> &values();
    // The member whose code is `value`; any other code throws ConversaoVinculacaoException.
    static AplicativoEnum getByValue(int value);

private:
    Valor m_valor;
};
