#pragma once

#include <QList>
#include <QString>

// The application the device is paired with; it decides the back-end. The enumerator is the
// number stored in `vinculacao.aplicativo`. Note that the back-end is chosen by the position in
// `values()` (declaration order), which is not the stored number.
class VinculacaoAplicativoEnum {
public:
    enum Valor : int { trama = 1, orbe = 2, lojaTeste = 3 };

    constexpr VinculacaoAplicativoEnum(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    // Position in declaration order: trama 0, orbe 1, lojaTeste 2.
    int index() const;
    QString displayText() const;

    static const QList<VinculacaoAplicativoEnum> &values();
    // The value whose number is `value`; there is no fallback: any other number throws
    // EnumValorDesconhecidoException.
    static VinculacaoAplicativoEnum getByValue(int value);

private:
    Valor m_valor;
};
