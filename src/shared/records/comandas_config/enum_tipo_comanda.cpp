/*
 * Answers label, description, list and number lookups for the comanda type from one table, so a
 * new type needs a row here as well as an enumerator.
 */
#include "records/comandas_config/enum_tipo_comanda.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumTipoComanda> &tabela() {
    using enum EnumTipoComanda::Valor;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TabelaEnum<EnumTipoComanda> linhas{
        {comandaReutilizavel, u"Comanda Reutilizável", u"Ativa a leitura da comanda física."},
        {comandaImpressa, u"Comanda Impressa", u"Ativa a impressão automática das comandas."},
    };
    return linhas;
}

} // namespace

QString EnumTipoComanda::displayText() const {
    return tabela().linha(m_valor).texto.toString();
}

QString EnumTipoComanda::descricao() const {
    return tabela().linha(m_valor).descricao.toString();
}

const QList<EnumTipoComanda> &EnumTipoComanda::values() {
    return tabela().valores();
}

std::optional<EnumTipoComanda> EnumTipoComanda::getByValue(int value) {
    return tabela().porNumero(value);
}
