#pragma once

#include "utils/enumeracao.h"

// Command compatibility mode of the receipt printer. The enumerator is the number stored in the
// printer settings (`configuracao`); `modo3` is 6 because 5 was never given to a mode.
// `values()` lists them in declaration order, the order of the settings drop-down, whose text is
// the display text (`getByText` finds a mode by it).
struct TabelaEnumPrinterMode {
    enum Valor : int { desabilitado = 0, modo1 = 1, modo2 = 2, elgin = 3, pos = 4, modo3 = 6 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {desabilitado, u"Desabilitado (Padrão)"},
        {modo1, u"Modo 1"},
        {modo2, u"Modo 2"},
        {elgin, u"Elgin"},
        {pos, u"POS"},
        {modo3, u"Modo 3"},
    };
};

class EnumPrinterMode : public Enumeracao<EnumPrinterMode, TabelaEnumPrinterMode> {
public:
    using Enumeracao::Enumeracao;
};
