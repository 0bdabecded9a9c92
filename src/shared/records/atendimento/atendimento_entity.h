#pragma once

#include "records/produto/produto_entity.h"

#include <QString>

#include <optional>

// The service record a finished weighing becomes. Plain data: the back-ends, the ticket and
// telemetry map its fields themselves; a back-end may set numeroAtendimento and avulso in place.
struct AtendimentoEntity {
    // The free-buffet product when charged as free buffet, else the weighed product.
    ProdutoEntity produto;
    // 1 for the free buffet, else the weight in kg.
    double qtd = 0;
    // Amount charged.
    double precoFinal = 0;
    // Comanda number typed by the customer (reusable comandas only), replaced by the back-end.
    std::optional<QString> numeroAtendimento;
    bool livre = false;
    // Price per kg × weight, also when the free buffet was charged.
    double precoPesagem = 0;
    double precoVendaKg = 0;
    double peso = 0;
    // Not tied to a reusable comanda.
    bool avulso = false;
    QString idVinculacao;
    // The item's identifier (`codigo_pedido`): made before the send, written in the journal of
    // sales in flight, and the key by which a back-end sees the sale once.
    QString codigoPedido;

    bool operator==(const AtendimentoEntity &) const = default;
};
