#pragma once

#include "utils/enumeracao.h"

// How the receipt printer is reached. The enumerator is the number stored in the printer
// settings (`tipo_comunicacao_impressora`); `values()` is the declaration order.
struct TabelaEnumPrinterType {
    enum Valor : int { bluetooth = 0, usbSerial = 1, network = 2, sdk = 3 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {bluetooth, u"Impressão via bluetooth"},
        {usbSerial, u"Impressão via USB"},
        {network, u"Impressão via rede"},
        {sdk, u"Impressão via SDK"},
    };
};

class EnumPrinterType : public Enumeracao<EnumPrinterType, TabelaEnumPrinterType> {
public:
    using Enumeracao::Enumeracao;
};
