/*
 * Answers texts, the list of members and lookups by number from one table of applications, built
 * on the first call.
 */
#include "pairing/aplicativo_enum.h"

#include "pairing/vinculacao.h"
#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<AplicativoEnum> &tabela() {
    using enum AplicativoEnum::Valor;
    static const TabelaEnum<AplicativoEnum> linhas{
        {trama, u"Trama"},
        {orbe, u"Orbe"},
        {lojaTeste, u"Loja Teste"},
        {outroAplicativo, u"Outro aplicativo"},
    };
    return linhas;
}

} // namespace

QString AplicativoEnum::displayText() const {
    return tabela().linha(m_valor).texto.toString();
}

const QList<AplicativoEnum> &AplicativoEnum::values() {
    return tabela().valores();
}

AplicativoEnum AplicativoEnum::getByValue(int value) {
    // A code without a row, such as 7, gives an empty result here and ends in the throw below,
    // with 7 in its message. One catch therefore covers unknown codes and malformed fields.
    if (const auto aplicativo = tabela().porNumero(value)) {
        return *aplicativo;
    }
    throw ConversaoVinculacaoException(
        QStringLiteral("Aplicativo desconhecido na vinculação: %1.").arg(value));
}
