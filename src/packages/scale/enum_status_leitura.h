#pragma once

#include "utils/enumeracao.h"

// State of the stabiliser. Each value has a stored number and a display text.
struct TabelaEnumStatusLeitura {
    enum Valor : int { semPeso = 0, pesando = 1, pesado = 2 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {semPeso, u"Sem peso"},
        {pesando, u"Pesando"},
        {pesado, u"Pesado"},
    };
};

class EnumStatusLeitura : public Enumeracao<EnumStatusLeitura, TabelaEnumStatusLeitura> {
public:
    using Enumeracao::Enumeracao;
};
