/*
 * Holds two shared ProdutoStore objects and signals when one of them is replaced by another.
 * Editing a field inside a product emits that product's own signal, not one from here, so a
 * listener interested in prices must connect to both levels.
 */
#pragma once

#include "records/produto/produto_store.h"
#include "records/produto/produto_vendido_entity.h"

#include <QObject>

#include <memory>

// Observable pair of products. Neither product is ever null: a null one is refused.
class ProdutoVendidoStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::shared_ptr<ProdutoStore> produtoPesado READ produtoPesado WRITE setProdutoPesado
                   NOTIFY produtoPesadoChanged)
    Q_PROPERTY(std::shared_ptr<ProdutoStore> produtoLivre READ produtoLivre WRITE setProdutoLivre
                   NOTIFY produtoLivreChanged)

public:
    ProdutoVendidoStore(std::shared_ptr<ProdutoStore> produtoPesado,
                        std::shared_ptr<ProdutoStore> produtoLivre, QObject *parent = nullptr);

    // The reference is to the member itself: it shows the new product after a replacement, so copy
    // the shared_ptr to keep the old one.
    const std::shared_ptr<ProdutoStore> &produtoPesado() const { return m_produtoPesado; }
    const std::shared_ptr<ProdutoStore> &produtoLivre() const { return m_produtoLivre; }

    void setProdutoPesado(std::shared_ptr<ProdutoStore> produto);
    void setProdutoLivre(std::shared_ptr<ProdutoStore> produto);

    // Reads both products at the moment of the call.
    ProdutoVendidoEntity toEntity() const;

Q_SIGNALS:
    void produtoPesadoChanged();
    void produtoLivreChanged();

private:
    std::shared_ptr<ProdutoStore> m_produtoPesado;
    std::shared_ptr<ProdutoStore> m_produtoLivre;
};

class ProdutoVendidoStoreFactory {
public:
    static std::shared_ptr<ProdutoVendidoStore> fromEntity(const ProdutoVendidoEntity &entity);
};
