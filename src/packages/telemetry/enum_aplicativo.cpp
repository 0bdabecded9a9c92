/*
 * Gives the product text sent with each event, looked up by enum value in a static one-row table.
 */
#include "telemetry/enum_aplicativo.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumAplicativo> &tabelaAplicativo() {
    static const TabelaEnum<EnumAplicativo> linhas{
        {EnumAplicativo::quilora, u"Quilora"},
    };
    return linhas;
}

} // namespace

QString EnumAplicativo::text() const {
    return tabelaAplicativo().linha(m_valor).texto.toString();
}
