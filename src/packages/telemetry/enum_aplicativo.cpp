#include "telemetry/enum_aplicativo.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumAplicativo> &tabelaAplicativo() {
    static const TabelaEnum<EnumAplicativo> linhas{
        {EnumAplicativo::quilora, u"Quilora"},
    };
    return linhas;
}

const TabelaEnum<ColetaDadosEventoEnum> &tabelaEvento() {
    using enum ColetaDadosEventoEnum::Valor;
    static const TabelaEnum<ColetaDadosEventoEnum> linhas{
        {vinculou, u"Vinculou aplicativo"},
        {enviouAtendimento, u"Enviou atendimento"},
    };
    return linhas;
}

} // namespace

QString EnumAplicativo::text() const {
    return tabelaAplicativo().linha(m_valor).texto.toString();
}

QString ColetaDadosEventoEnum::text() const {
    return tabelaEvento().linha(m_valor).texto.toString();
}
