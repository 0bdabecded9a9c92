#pragma once

#include <QList>
#include <QString>

#include <optional>

// How a plate is declared weighed. "Rápida": equal readings spanning at least 400 ms, asked
// every 100 ms, none marked moving, and the plate seen lifted at the first empty answers.
// "Como a balança antiga": six equal readings asked every 500 ms, and the plate lifted after
// 3 s without a weight. The number is the one stored in the scale settings.
class EnumEstabilizacao {
public:
    enum Valor : int { rapida = 0, comoBalancaAntiga = 1 };

    constexpr EnumEstabilizacao(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    // "Rápida", "Como a balança antiga".
    QString displayText() const;

    static const QList<EnumEstabilizacao> &values();
    static std::optional<EnumEstabilizacao> getByValue(int value);

private:
    Valor m_valor;
};
