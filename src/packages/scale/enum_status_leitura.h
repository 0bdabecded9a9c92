#pragma once

#include <QList>
#include <QString>

// State of the stabiliser. Each value has a stored number and a display text.
class EnumStatusLeitura {
public:
    enum Valor : int { semPeso = 0, pesando = 1, pesado = 2 };

    constexpr EnumStatusLeitura(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;

    static const QList<EnumStatusLeitura> &values();

private:
    Valor m_valor;
};
