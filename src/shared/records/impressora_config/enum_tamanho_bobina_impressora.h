#pragma once

#include <QList>
#include <QString>

// Paper roll width; the enumerator is the width in millimetres, which is also the number stored
// in `impressora_config.tamanho_bobina_impressora`.
class EnumTamanhoBobinaImpressora {
public:
    enum Valor : int { bobina58MM = 58, bobina80MM = 80 };

    constexpr EnumTamanhoBobinaImpressora(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;

    static const QList<EnumTamanhoBobinaImpressora> &values();
    // The value whose number is `value`; there is no fallback: any other number throws
    // EnumValorDesconhecidoException.
    static EnumTamanhoBobinaImpressora getByValue(int value);

private:
    Valor m_valor;
};
