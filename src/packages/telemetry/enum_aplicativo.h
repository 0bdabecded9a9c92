#pragma once

#include "utils/enumeracao.h"

// The maker's products as the analytics service knows them; this system is one of them. The
// text is what is sent as "produto".
struct TabelaEnumAplicativo {
    enum Valor : int { quilora = 11 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {quilora, u"Quilora"},
    };
};

class EnumAplicativo : public Enumeracao<EnumAplicativo, TabelaEnumAplicativo> {
public:
    using Enumeracao::Enumeracao;
};
