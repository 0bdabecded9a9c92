#pragma once

#include "utils/enumeracao.h"

// How comanda numbers come about; the enumerator is the number stored in `comandas_config.tipo`.
struct TabelaEnumTipoComanda {
    enum Valor : int { comandaReutilizavel = 0, comandaImpressa = 1 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {comandaReutilizavel, u"Comanda Reutilizável", u"Ativa a leitura da comanda física."},
        {comandaImpressa, u"Comanda Impressa", u"Ativa a impressão automática das comandas."},
    };
};

class EnumTipoComanda : public Enumeracao<EnumTipoComanda, TabelaEnumTipoComanda> {
public:
    using Enumeracao::Enumeracao;

    QString descricao() const { return linha().descricao.toString(); }
};
