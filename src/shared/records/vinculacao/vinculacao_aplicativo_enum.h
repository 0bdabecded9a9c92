#pragma once

#include "utils/enumeracao.h"

// The application the device is paired with; it decides the back-end. The enumerator is the
// number stored in `vinculacao.aplicativo`; a stored number no application carries fails the read
// of the record. Note that the back-end is chosen by `index()`, the position in declaration
// order (trama 0, orbe 1, lojaTeste 2), which is not the stored number.
struct TabelaVinculacaoAplicativoEnum {
    enum Valor : int { trama = 1, orbe = 2, lojaTeste = 3 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {trama, u"Trama"},
        {orbe, u"Orbe"},
        {lojaTeste, u"Loja de testes"},
    };
};

class VinculacaoAplicativoEnum
    : public Enumeracao<VinculacaoAplicativoEnum, TabelaVinculacaoAplicativoEnum> {
public:
    using Enumeracao::Enumeracao;
};
