/*
 * Maps each kind of usage event to the text sent for it, through a static table built on first use
 * and looked up by value.
 */
#include "telemetry/coleta_dados_evento_enum.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<ColetaDadosEventoEnum> &tabelaEvento() {
    using enum ColetaDadosEventoEnum::Valor;
    static const TabelaEnum<ColetaDadosEventoEnum> linhas{
        {vinculou, u"Vinculou aplicativo"},
        {enviouAtendimento, u"Enviou atendimento"},
    };
    return linhas;
}

} // namespace

QString ColetaDadosEventoEnum::text() const {
    return tabelaEvento().linha(m_valor).texto.toString();
}
