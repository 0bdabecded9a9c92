#pragma once

#include "utils/enumeracao.h"

// Stop bits; the number goes to the port unchanged as the count of stop bits. Only `one` and
// `two` are accepted by the port, the others make the configuration fail. Note that
// `onePointFive` is 3 and `two` is 2: the numbers are not in declaration order.
struct TabelaEnumStopBits {
    enum Valor : int { none = 0, one = 1, onePointFive = 3, two = 2 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {none, u"None",
         u"Os bits de parada não são usados. Este valor não tem o suporte desta propriedade "
         u"StopBits."},
        {one, u"One", u"Um bit de parada é usado."},
        {onePointFive, u"OnePointFive", u"1.5 bits de parada são usados."},
        {two, u"Two", u"Dois bits de parada são usados."},
    };
};

class EnumStopBits : public Enumeracao<EnumStopBits, TabelaEnumStopBits> {
public:
    using Enumeracao::Enumeracao;

    QString descricao() const { return linha().descricao.toString(); }
};
