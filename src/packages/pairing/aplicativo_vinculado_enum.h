#pragma once

#include <QString>

// The application that asks to be paired: this one. Its code is the "aplicativo" query parameter
// of the pairing address.
class AplicativoVinculadoEnum {
public:
    enum Valor : int { quilora = 2 };

    constexpr AplicativoVinculadoEnum(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;

private:
    Valor m_valor;
};
