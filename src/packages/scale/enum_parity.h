/*
 * Pairs each parity number with a display text and a Portuguese description, kept as constant rows
 * that `linha()` reads.
 */
#pragma once

#include "utils/enumeracao.h"

// Parity; the number is libserialport's parity code and goes to the port unchanged.
struct TabelaEnumParity {
    enum Valor : int { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

    // Example for the descriptions: 0x41 has two bits set, so odd parity adds a 1 to make three
    // and even parity adds a 0.
    static constexpr LinhaEnum<Valor> linhas[]{
        {none, u"None", u"Nenhuma verificação de paridade ocorre."},
        {odd, u"Odd",
         u"Define o bit de paridade de modo que a contagem de bits definida seja um número ímpar."},
        {even, u"Even",
         u"Define o bit de paridade de modo que a contagem de bits definida seja um número par."},
        {mark, u"Mark", u"Deixa o bit de paridade definido como 1."},
        {space, u"Space", u"Deixa o bit de paridade definido como 0."},
    };
};

class EnumParity : public Enumeracao<EnumParity, TabelaEnumParity> {
public:
    using Enumeracao::Enumeracao;

    QString descricao() const { return linha().descricao.toString(); }
};
