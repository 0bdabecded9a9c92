#pragma once

#include <QString>

// A product as a back-end returns it. Prices are doubles as they come: nothing here rounds.
struct ProdutoEntity {
    QString descricao;
    // Per kg for the weighed product; the fixed price for the free-buffet product.
    double precoVenda = 0;
    // The product's identifier in the back-end, sent back with the service record.
    QString idExterno;
    int casasDecimaisUnidade = 2;

    static ProdutoEntity novo() { return ProdutoEntity{}; }

    bool operator==(const ProdutoEntity &) const = default;
};
