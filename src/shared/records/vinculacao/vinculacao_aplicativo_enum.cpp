/*
 * Answers every question about the enumerators from one table, which pairs each with its display
 * text.
 */
#include "records/vinculacao/vinculacao_aplicativo_enum.h"

#include "records/enum_valor_desconhecido_exception.h"
#include "utils/tabela_enum.h"

namespace {

// Built on the first call and shared afterwards. Keep the rows in declaration order: index() is a
// position in this table, so lojaTeste gives 2 although its number is 3.
const TabelaEnum<VinculacaoAplicativoEnum> &tabela() {
    using enum VinculacaoAplicativoEnum::Valor;
    static const TabelaEnum<VinculacaoAplicativoEnum> linhas{
        {trama, u"Trama"},
        {orbe, u"Orbe"},
        {lojaTeste, u"Loja de testes"},
    };
    return linhas;
}

} // namespace

int VinculacaoAplicativoEnum::index() const {
    return tabela().posicao(m_valor);
}

QString VinculacaoAplicativoEnum::displayText() const {
    return tabela().linha(m_valor).texto.toString();
}

const QList<VinculacaoAplicativoEnum> &VinculacaoAplicativoEnum::values() {
    return tabela().valores();
}

// For example, 2 gives orbe, while 0 or 4 finds no row and throws.
VinculacaoAplicativoEnum VinculacaoAplicativoEnum::getByValue(int value) {
    if (const auto aplicativo = tabela().porNumero(value)) {
        return *aplicativo;
    }
    throw EnumValorDesconhecidoException(QStringLiteral("o aplicativo da vinculação"), value);
}
