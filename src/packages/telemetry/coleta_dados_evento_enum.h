#pragma once

#include "utils/enumeracao.h"

// Kinds of usage event; the text is what is sent as "evento".
struct TabelaColetaDadosEventoEnum {
    enum Valor : int { vinculou = 1, enviouAtendimento = 2 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {vinculou, u"Vinculou aplicativo"},
        {enviouAtendimento, u"Enviou atendimento"},
    };
};

class ColetaDadosEventoEnum
    : public Enumeracao<ColetaDadosEventoEnum, TabelaColetaDadosEventoEnum> {
public:
    using Enumeracao::Enumeracao;
};
