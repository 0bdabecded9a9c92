/*
 * Keeps the two products non-null by passing every incoming pointer through one check, in the
 * constructor as well as in the setters. That is what lets toEntity dereference both without
 * testing them.
 */
#include "records/produto/produto_vendido_store.h"

#include "utils/app_exception.h"

#include <utility>

namespace {

// Returns the pointer it was given, so the check can sit inside a member initializer; null throws
// AppException.
std::shared_ptr<ProdutoStore> exigirProduto(std::shared_ptr<ProdutoStore> produto) {
    if (!produto) {
        throw AppException(QStringLiteral("Produto da pesagem não informado."));
    }
    return produto;
}

} // namespace

ProdutoVendidoStore::ProdutoVendidoStore(std::shared_ptr<ProdutoStore> produtoPesado,
                                         std::shared_ptr<ProdutoStore> produtoLivre,
                                         QObject *parent)
    : QObject(parent)
    , m_produtoPesado(exigirProduto(std::move(produtoPesado)))
    , m_produtoLivre(exigirProduto(std::move(produtoLivre))) {}

void ProdutoVendidoStore::setProdutoPesado(std::shared_ptr<ProdutoStore> produto) {
    // Checked before the member is touched, so a refused null leaves the current product in place
    // and emits nothing.
    produto = exigirProduto(std::move(produto));
    // Compares pointers, not contents: another store with equal fields still replaces the old one
    // and emits the signal.
    if (produto != m_produtoPesado) {
        m_produtoPesado = std::move(produto);
        Q_EMIT produtoPesadoChanged();
    }
}

void ProdutoVendidoStore::setProdutoLivre(std::shared_ptr<ProdutoStore> produto) {
    produto = exigirProduto(std::move(produto));
    if (produto != m_produtoLivre) {
        m_produtoLivre = std::move(produto);
        Q_EMIT produtoLivreChanged();
    }
}

ProdutoVendidoEntity ProdutoVendidoStore::toEntity() const {
    return ProdutoVendidoEntity{m_produtoPesado->toEntity(), m_produtoLivre->toEntity()};
}

std::shared_ptr<ProdutoVendidoStore>
ProdutoVendidoStoreFactory::fromEntity(const ProdutoVendidoEntity &entity) {
    return std::make_shared<ProdutoVendidoStore>(
        ProdutoStoreFactory::fromEntity(entity.produtoPesado),
        ProdutoStoreFactory::fromEntity(entity.produtoLivre));
}
