/*
 * Answers the text, list and number lookups of the stabilisation rule from one table built on
 * first use.
 */
#include "scale/enum_estabilizacao.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumEstabilizacao> &tabelaEstabilizacao() {
    using enum EnumEstabilizacao::Valor;
    // These rows repeat `linhas` in the header; change both together so the texts and numbers
    // agree.
    static const TabelaEnum<EnumEstabilizacao> linhas{
        {rapida, u"Rápida"},
        {comoBalancaAntiga, u"Como a balança antiga"},
    };
    return linhas;
}

} // namespace

QString EnumEstabilizacao::displayText() const {
    return tabelaEstabilizacao().linha(m_valor).texto.toString();
}

const QList<EnumEstabilizacao> &EnumEstabilizacao::values() {
    return tabelaEstabilizacao().valores();
}

std::optional<EnumEstabilizacao> EnumEstabilizacao::getByValue(int value) {
    return tabelaEstabilizacao().porNumero(value);
}
