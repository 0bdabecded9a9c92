#pragma once

#include "utils/enumeracao.h"

// How a plate is declared weighed. "Rápida": equal readings spanning at least 400 ms, asked
// every 100 ms, none marked moving, and the plate seen lifted at the first empty answers.
// "Como a balança antiga": six equal readings asked every 500 ms, and the plate lifted after
// 3 s without a weight. The number is the one stored in the scale settings.
struct TabelaEnumEstabilizacao {
    enum Valor : int { rapida = 0, comoBalancaAntiga = 1 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {rapida, u"Rápida"},
        {comoBalancaAntiga, u"Como a balança antiga"},
    };
};

class EnumEstabilizacao : public Enumeracao<EnumEstabilizacao, TabelaEnumEstabilizacao> {
public:
    using Enumeracao::Enumeracao;
};
