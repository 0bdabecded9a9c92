#pragma once

#include "utils/enumeracao.h"

// The applications the pairing service can name in its pairing data. `outroAplicativo` (code 4)
// is another application of the maker: it converts, but no back-end exists here for it, so it
// never becomes a pairing record.
struct TabelaAplicativoEnum {
    enum Valor : int { trama = 1, orbe = 2, lojaTeste = 3, outroAplicativo = 4 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {trama, u"Trama"},
        {orbe, u"Orbe"},
        {lojaTeste, u"Loja Teste"},
        {outroAplicativo, u"Outro aplicativo"},
    };
};

class AplicativoEnum : public Enumeracao<AplicativoEnum, TabelaAplicativoEnum> {
public:
    using Enumeracao::Enumeracao;
};
