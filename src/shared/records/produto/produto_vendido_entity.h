#pragma once

#include "records/produto/produto_entity.h"

// The two products the scale sells.
struct ProdutoVendidoEntity {
    ProdutoEntity produtoPesado;
    // A precoVenda of 0 or less: the establishment has no free buffet.
    ProdutoEntity produtoLivre;

    static ProdutoVendidoEntity novo() {
        return ProdutoVendidoEntity{ProdutoEntity::novo(), ProdutoEntity::novo()};
    }

    bool operator==(const ProdutoVendidoEntity &) const = default;
};
