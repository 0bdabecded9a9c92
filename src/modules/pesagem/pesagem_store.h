#pragma once

#include "records/atendimento/atendimento_entity.h"
#include "records/balanca_config/balanca_config_store.h"
#include "records/comandas_config/comandas_config_store.h"
#include "records/produto/produto_vendido_store.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>

// Observable state of the weighing in progress. It shares the scale and comanda stores with
// the weighing controller and follows them: the derived values are recomputed, in one place,
// whenever the weight, a product price or the tare changes. Nothing is rounded.
class PesagemStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(double peso READ peso WRITE setPeso NOTIFY pesoChanged)
    Q_PROPERTY(
        QString numeroComanda READ numeroComanda WRITE setNumeroComanda NOTIFY numeroComandaChanged)
    Q_PROPERTY(std::shared_ptr<ProdutoVendidoStore> produto READ produto WRITE setProduto NOTIFY
                   produtoChanged)
    Q_PROPERTY(std::shared_ptr<BalancaConfigStore> balancaConfig READ balancaConfig WRITE
                   setBalancaConfig NOTIFY balancaConfigChanged)
    Q_PROPERTY(std::shared_ptr<ComandasConfigStore> comandasConfig READ comandasConfig WRITE
                   setComandasConfig NOTIFY comandasConfigChanged)
    Q_PROPERTY(double precoVendaKg READ precoVendaKg NOTIFY precoVendaKgChanged)
    Q_PROPERTY(double valorVenda READ valorVenda NOTIFY valorVendaChanged)
    Q_PROPERTY(bool temTaraConfigurada READ temTaraConfigurada NOTIFY temTaraConfiguradaChanged)
    Q_PROPERTY(bool isBuffetLivre READ isBuffetLivre NOTIFY isBuffetLivreChanged)

public:
    // None of the stores may be null (AppException).
    PesagemStore(std::shared_ptr<BalancaConfigStore> balancaConfig,
                 std::shared_ptr<ComandasConfigStore> comandasConfig, QString idVinculacao,
                 std::shared_ptr<ProdutoVendidoStore> produto, QObject *parent = nullptr);

    double peso() const { return m_peso; }
    QString numeroComanda() const { return m_numeroComanda; }
    const std::shared_ptr<ProdutoVendidoStore> &produto() const { return m_produto; }
    const std::shared_ptr<BalancaConfigStore> &balancaConfig() const { return m_balancaConfig; }
    const std::shared_ptr<ComandasConfigStore> &comandasConfig() const { return m_comandasConfig; }
    // idVinculacaoAplicativo of the stored pairing.
    const QString &idVinculacao() const { return m_idVinculacao; }

    // produtoPesado.precoVenda
    double precoVendaKg() const { return m_precoVendaKg; }
    // produtoPesado.precoVenda × peso
    double valorVenda() const { return m_valorVenda; }
    // tara > 0
    bool temTaraConfigurada() const { return m_temTaraConfigurada; }
    // valorVenda ≥ produtoLivre.precoVenda, and the establishment has a free buffet (price > 0)
    bool isBuffetLivre() const { return m_isBuffetLivre; }

    void setPeso(double peso);
    void setNumeroComanda(QString numeroComanda);
    void setProduto(std::shared_ptr<ProdutoVendidoStore> produto);
    void setBalancaConfig(std::shared_ptr<BalancaConfigStore> balancaConfig);
    void setComandasConfig(std::shared_ptr<ComandasConfigStore> comandasConfig);

    // The service record of the current state; the store is not changed.
    AtendimentoEntity toAtendimento() const;

Q_SIGNALS:
    void pesoChanged();
    void numeroComandaChanged();
    void produtoChanged();
    void balancaConfigChanged();
    void comandasConfigChanged();
    void precoVendaKgChanged();
    void valorVendaChanged();
    void temTaraConfiguradaChanged();
    void isBuffetLivreChanged();

private:
    // Follows the current stores (and the current products of the pair), then recomputes.
    void religar();
    void recalcular();

    std::shared_ptr<BalancaConfigStore> m_balancaConfig;
    std::shared_ptr<ComandasConfigStore> m_comandasConfig;
    QString m_idVinculacao;
    std::shared_ptr<ProdutoVendidoStore> m_produto;
    double m_peso = 0;
    QString m_numeroComanda;

    double m_precoVendaKg = 0;
    double m_valorVenda = 0;
    bool m_temTaraConfigurada = false;
    bool m_isBuffetLivre = false;

    QList<QMetaObject::Connection> m_conexoes;
};
