/*
 * Pairs each stop-bit setting with its display text and a Portuguese description in one table that
 * serves the getters, the list and the lookup by number.
 */
#include "scale/enum_stop_bits.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumStopBits> &tabelaStopBits() {
    using enum EnumStopBits::Valor;
    // A row's position is not its number: counting from 0, onePointFive is row 2 with number 3,
    // and two is row 3 with number 2.
    static const TabelaEnum<EnumStopBits> linhas{
        {none, u"None",
         u"Os bits de parada não são usados. Este valor não tem o suporte desta propriedade "
         u"StopBits."},
        {one, u"One", u"Um bit de parada é usado."},
        {onePointFive, u"OnePointFive", u"1.5 bits de parada são usados."},
        {two, u"Two", u"Dois bits de parada são usados."},
    };
    return linhas;
}

} // namespace

QString EnumStopBits::displayText() const {
    return tabelaStopBits().linha(m_valor).texto.toString();
}

QString EnumStopBits::descricao() const {
    return tabelaStopBits().linha(m_valor).descricao.toString();
}

const QList<EnumStopBits> &EnumStopBits::values() {
    return tabelaStopBits().valores();
}

std::optional<EnumStopBits> EnumStopBits::getByValue(int value) {
    return tabelaStopBits().porNumero(value);
}
