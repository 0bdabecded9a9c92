/*
 * Every setter hands its value to atribuirObservavel and emits its signal only when that returns
 * true, so a false result is silent. The factory fills a new store through these same setters.
 */
#include "records/produto/produto_store.h"

#include "records/atribuir_observavel.h"

#include <utility>

ProdutoStore::ProdutoStore(QObject *parent)
    : QObject(parent)
    , m_entity(ProdutoEntity::novo()) {}

void ProdutoStore::setDescricao(QString valor) {
    if (atribuirObservavel(m_entity.descricao, std::move(valor))) {
        Q_EMIT descricaoChanged();
    }
}

void ProdutoStore::setCasasDecimaisUnidade(int valor) {
    if (atribuirObservavel(m_entity.casasDecimaisUnidade, valor)) {
        Q_EMIT casasDecimaisUnidadeChanged();
    }
}

void ProdutoStore::setPrecoVenda(double valor) {
    if (atribuirObservavel(m_entity.precoVenda, valor)) {
        Q_EMIT precoVendaChanged();
    }
}

void ProdutoStore::setIdExterno(QString valor) {
    if (atribuirObservavel(m_entity.idExterno, std::move(valor))) {
        Q_EMIT idExternoChanged();
    }
}

// Copies field by field, so a field added to ProdutoEntity must be added here too. Signals raised
// by these setters reach nobody, since the store has not been returned yet.
std::shared_ptr<ProdutoStore> ProdutoStoreFactory::fromEntity(const ProdutoEntity &entity) {
    auto store = std::make_shared<ProdutoStore>();
    store->setDescricao(entity.descricao);
    store->setCasasDecimaisUnidade(entity.casasDecimaisUnidade);
    store->setPrecoVenda(entity.precoVenda);
    store->setIdExterno(entity.idExterno);
    return store;
}
