/*
 * Looks up texts and members of the printer types in one table, built on the first call.
 */
#include "printer/enum_printer_type.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumPrinterType> &tabela() {
    using enum EnumPrinterType::Valor;
    // A new enumerator needs a row here as well, or its number is not found.
    static const TabelaEnum<EnumPrinterType> linhas{
        {bluetooth, u"Impressão via bluetooth"},
        {usbSerial, u"Impressão via USB"},
        {network, u"Impressão via rede"},
        {sdk, u"Impressão via SDK"},
    };
    return linhas;
}

} // namespace

QString EnumPrinterType::displayText() const {
    return tabela().linha(m_valor).texto.toString();
}

const QList<EnumPrinterType> &EnumPrinterType::values() {
    return tabela().valores();
}

std::optional<EnumPrinterType> EnumPrinterType::getByValue(int value) {
    // Callers must test the result: 0 gives `bluetooth`, 9 gives none.
    return tabela().porNumero(value);
}
