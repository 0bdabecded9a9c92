/*
 * Gives the three weighing states their Portuguese display texts from one table, built on first
 * use and shared by the text getter and the list.
 */
#include "scale/enum_status_leitura.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumStatusLeitura> &tabelaStatus() {
    using enum EnumStatusLeitura::Valor;
    static const TabelaEnum<EnumStatusLeitura> linhas{
        {semPeso, u"Sem peso"},
        {pesando, u"Pesando"},
        {pesado, u"Pesado"},
    };
    return linhas;
}

} // namespace

QString EnumStatusLeitura::displayText() const {
    return tabelaStatus().linha(m_valor).texto.toString();
}

const QList<EnumStatusLeitura> &EnumStatusLeitura::values() {
    return tabelaStatus().valores();
}
