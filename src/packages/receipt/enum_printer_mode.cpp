/*
 * Keeps the printer modes in one static table that serves the display text, the list and both
 * lookups, so a new mode needs an enumerator and a row here.
 */
#include "receipt/enum_printer_mode.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumPrinterMode> &tabela() {
    using enum EnumPrinterMode::Valor;
    // Lookup by description compares with these texts, so rewording a label also changes what it
    // accepts.
    static const TabelaEnum<EnumPrinterMode> linhas{
        {desabilitado, u"Desabilitado (Padrão)"},
        {modo1, u"Modo 1"},
        {modo2, u"Modo 2"},
        {elgin, u"Elgin"},
        {pos, u"POS"},
        {modo3, u"Modo 3"},
    };
    return linhas;
}

} // namespace

QString EnumPrinterMode::displayText() const {
    return tabela().linha(m_valor).texto.toString();
}

const QList<EnumPrinterMode> &EnumPrinterMode::values() {
    return tabela().valores();
}

std::optional<EnumPrinterMode> EnumPrinterMode::getByValue(int value) {
    return tabela().porNumero(value);
}

std::optional<EnumPrinterMode> EnumPrinterMode::getByDescription(const QString &descricao) {
    return tabela().porTexto(descricao);
}
