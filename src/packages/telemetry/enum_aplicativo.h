#pragma once

#include <QString>

// The maker's products as the analytics service knows them; this system is one of them.
class EnumAplicativo {
public:
    enum Valor : int { quilora = 11 };

    constexpr EnumAplicativo(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    // The text sent as "produto".
    QString text() const;

private:
    Valor m_valor;
};
