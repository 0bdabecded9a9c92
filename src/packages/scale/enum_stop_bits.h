#pragma once

#include <QList>
#include <QString>

#include <optional>

// Stop bits; the number goes to the port unchanged as the count of stop bits. Only `one` and
// `two` are accepted by the port, the others make the configuration fail. Note that
// `onePointFive` is 3 and `two` is 2: the numbers are not in declaration order.
class EnumStopBits {
public:
    enum Valor : int { none = 0, one = 1, onePointFive = 3, two = 2 };

    constexpr EnumStopBits(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    QString descricao() const;

    static const QList<EnumStopBits> &values();
    static std::optional<EnumStopBits> getByValue(int value);

private:
    Valor m_valor;
};
