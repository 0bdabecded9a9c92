#pragma once

#include <QList>
#include <QString>

#include <optional>

// Parity; the number is libserialport's parity code and goes to the port unchanged.
class EnumParity {
public:
    enum Valor : int { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

    constexpr EnumParity(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    QString descricao() const;

    static const QList<EnumParity> &values();
    static std::optional<EnumParity> getByValue(int value);

private:
    Valor m_valor;
};
