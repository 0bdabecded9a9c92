#pragma once

#include "utils/enumeracao.h"

// Paper roll width; the enumerator is the width in millimetres, which is also the number stored
// in `impressora_config.tamanho_bobina_impressora`. A stored number that is no width fails the
// read of the record: there is no fallback.
struct TabelaEnumTamanhoBobinaImpressora {
    enum Valor : int { bobina58MM = 58, bobina80MM = 80 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {bobina58MM, u"58MM"},
        {bobina80MM, u"80MM"},
    };
};

class EnumTamanhoBobinaImpressora
    : public Enumeracao<EnumTamanhoBobinaImpressora, TabelaEnumTamanhoBobinaImpressora> {
public:
    using Enumeracao::Enumeracao;
};
