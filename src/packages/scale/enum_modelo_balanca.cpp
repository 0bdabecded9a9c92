/*
 * Keeps the display text of each scale model in one table and answers from it the list, the lookup
 * by number and the lookup by name. The name is computed from the text, so editing a text also
 * changes what porNome accepts.
 */
#include "scale/enum_modelo_balanca.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumModeloBalanca> &tabelaModelo() {
    using enum EnumModeloBalanca::Valor;
    static const TabelaEnum<EnumModeloBalanca> linhas{
        {toledo, u"Toledo"},     {upx, u"UPX"},     {elgin, u"Elgin"},
        {filizola, u"Filizola"}, {urano, u"Urano"}, {uranoEot, u"Urano EOT"},
    };
    return linhas;
}

} // namespace

QString EnumModeloBalanca::displayText() const {
    return tabelaModelo().linha(m_valor).texto.toString();
}

QString EnumModeloBalanca::nome() const {
    return displayText().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::optional<EnumModeloBalanca> EnumModeloBalanca::porNome(const QString &nome) {
    // Folded the same way as nome(), so " Urano EOT " becomes "urano-eot" and matches; blank input
    // folds to an empty string and matches no model.
    const QString procurado = nome.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    for (const EnumModeloBalanca &modelo : values()) {
        if (modelo.nome() == procurado) {
            return modelo;
        }
    }
    return std::nullopt;
}

const QList<EnumModeloBalanca> &EnumModeloBalanca::values() {
    return tabelaModelo().valores();
}

std::optional<EnumModeloBalanca> EnumModeloBalanca::getByValue(int value) {
    return tabelaModelo().porNumero(value);
}
