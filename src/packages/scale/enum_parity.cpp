/*
 * Pairs each parity with its display text and a Portuguese description in one table, which the two
 * text getters, the list and the lookup by number all share.
 */
#include "scale/enum_parity.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumParity> &tabelaParidade() {
    using enum EnumParity::Valor;
    // A function-local static is built on the first call, so static initialisers in other files
    // can use these lookups without depending on initialisation order.
    static const TabelaEnum<EnumParity> linhas{
        {none, u"None", u"Nenhuma verificação de paridade ocorre."},
        {odd, u"Odd",
         u"Define o bit de paridade de modo que a contagem de bits definida seja um número ímpar."},
        {even, u"Even",
         u"Define o bit de paridade de modo que a contagem de bits definida seja um número par."},
        {mark, u"Mark", u"Deixa o bit de paridade definido como 1."},
        {space, u"Space", u"Deixa o bit de paridade definido como 0."},
    };
    return linhas;
}

} // namespace

QString EnumParity::displayText() const {
    return tabelaParidade().linha(m_valor).texto.toString();
}

QString EnumParity::descricao() const {
    return tabelaParidade().linha(m_valor).descricao.toString();
}

const QList<EnumParity> &EnumParity::values() {
    return tabelaParidade().valores();
}

std::optional<EnumParity> EnumParity::getByValue(int value) {
    return tabelaParidade().porNumero(value);
}
