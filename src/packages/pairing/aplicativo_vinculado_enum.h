#pragma once

#include "utils/enumeracao.h"

// The application that asks to be paired: this one. Its code is the "aplicativo" query parameter
// of the pairing address.
struct TabelaAplicativoVinculadoEnum {
    enum Valor : int { quilora = 2 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {quilora, u"Quilora"},
    };
};

class AplicativoVinculadoEnum
    : public Enumeracao<AplicativoVinculadoEnum, TabelaAplicativoVinculadoEnum> {
public:
    using Enumeracao::Enumeracao;
};
