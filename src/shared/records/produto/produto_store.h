/*
 * Wraps one ProdutoEntity as a QObject, so that bindings can read its fields, write them and hear
 * of changes. The entity is the only state: getters read it, setters change it, and toEntity hands
 * it back as a plain value.
 */
#pragma once

#include "records/produto/produto_entity.h"

#include <QObject>
#include <QString>

#include <memory>

// Observable product of the weighing screen.
class ProdutoStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString descricao READ descricao WRITE setDescricao NOTIFY descricaoChanged)
    Q_PROPERTY(int casasDecimaisUnidade READ casasDecimaisUnidade WRITE setCasasDecimaisUnidade
                   NOTIFY casasDecimaisUnidadeChanged)
    Q_PROPERTY(double precoVenda READ precoVenda WRITE setPrecoVenda NOTIFY precoVendaChanged)
    Q_PROPERTY(QString idExterno READ idExterno WRITE setIdExterno NOTIFY idExternoChanged)

public:
    // The values of ProdutoEntity::novo().
    explicit ProdutoStore(QObject *parent = nullptr);

    QString descricao() const { return m_entity.descricao; }
    int casasDecimaisUnidade() const { return m_entity.casasDecimaisUnidade; }
    double precoVenda() const { return m_entity.precoVenda; }
    QString idExterno() const { return m_entity.idExterno; }

    void setDescricao(QString valor);
    void setCasasDecimaisUnidade(int valor);
    void setPrecoVenda(double valor);
    void setIdExterno(QString valor);

    // A copy: later changes to the store don't reach it, and editing it changes nothing here.
    ProdutoEntity toEntity() const { return m_entity; }

Q_SIGNALS:
    void descricaoChanged();
    void casasDecimaisUnidadeChanged();
    void precoVendaChanged();
    void idExternoChanged();

private:
    ProdutoEntity m_entity;
};

class ProdutoStoreFactory {
public:
    // The store is made without a parent, so the shared_ptr alone decides when it is deleted.
    static std::shared_ptr<ProdutoStore> fromEntity(const ProdutoEntity &entity);
};
