/*
 * Gives the printer paper sizes their labels and finds a size by its number, all from one table
 * built on first use.
 */
#include "records/impressora_config/enum_tamanho_bobina_impressora.h"

#include "records/enum_valor_desconhecido_exception.h"
#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumTamanhoBobinaImpressora> &tabela() {
    using enum EnumTamanhoBobinaImpressora::Valor;
    static const TabelaEnum<EnumTamanhoBobinaImpressora> linhas{
        {bobina58MM, u"58MM"},
        {bobina80MM, u"80MM"},
    };
    return linhas;
}

} // namespace

QString EnumTamanhoBobinaImpressora::displayText() const {
    return tabela().linha(m_valor).texto.toString();
}

const QList<EnumTamanhoBobinaImpressora> &EnumTamanhoBobinaImpressora::values() {
    return tabela().valores();
}

// There is no fallback size: if no row carries 99, the caller gets an exception reading "O valor
// 99 não é válido para o tamanho da bobina."
EnumTamanhoBobinaImpressora EnumTamanhoBobinaImpressora::getByValue(int value) {
    if (const auto tamanho = tabela().porNumero(value)) {
        return *tamanho;
    }
    throw EnumValorDesconhecidoException(QStringLiteral("o tamanho da bobina"), value);
}
