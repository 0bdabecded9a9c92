#pragma once

#include <QString>

// Kinds of usage event; the text is what is sent as "evento".
class ColetaDadosEventoEnum {
public:
    enum Valor : int { vinculou = 1, enviouAtendimento = 2 };

    constexpr ColetaDadosEventoEnum(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString text() const;

private:
    Valor m_valor;
};
