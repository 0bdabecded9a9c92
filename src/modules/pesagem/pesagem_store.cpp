/*
 * Keeps the state of a weighing and derives from it the price per kg, the value, the tare flag and
 * whether the fixed buffet price applies. A change of weight, price or tare leads to recalcular();
 * replacing a store goes through religar(), which reconnects the signals and then recalculates.
 * Signals are emitted only for values that changed. toAtendimento() copies the current state into
 * a sale record.
 */
#include "pesagem/pesagem_store.h"

#include "records/atribuir_observavel.h"
#include "utils/app_exception.h"

#include <utility>

namespace {

// Refuses a null store with an exception naming what is missing, so the other methods can use the
// store members without checking them.
template <typename T> std::shared_ptr<T> exigir(std::shared_ptr<T> store, const char *nome) {
    if (!store) {
        throw AppException(QStringLiteral("Pesagem sem %1.").arg(QLatin1String(nome)));
    }
    return store;
}

} // namespace

PesagemStore::PesagemStore(std::shared_ptr<BalancaConfigStore> balancaConfig,
                           std::shared_ptr<ComandasConfigStore> comandasConfig,
                           QString idVinculacao, std::shared_ptr<ProdutoVendidoStore> produto,
                           QObject *parent)
    : QObject(parent)
    , m_balancaConfig(exigir(std::move(balancaConfig), "configuração da balança"))
    , m_comandasConfig(exigir(std::move(comandasConfig), "configuração das comandas"))
    , m_idVinculacao(std::move(idVinculacao))
    , m_produto(exigir(std::move(produto), "produtos")) {
    // Also computes the first derived values, before any store has signalled a change.
    religar();
}

void PesagemStore::setPeso(double peso) {
    if (atribuirObservavel(m_peso, peso)) {
        // Goes out before the recalculation: a directly connected slot sees the new weight with
        // the previous value.
        Q_EMIT pesoChanged();
        recalcular();
    }
}

void PesagemStore::setNumeroComanda(QString numeroComanda) {
    // Nothing is derived from the card number, so no recalculation is needed.
    if (atribuirObservavel(m_numeroComanda, std::move(numeroComanda))) {
        Q_EMIT numeroComandaChanged();
    }
}

void PesagemStore::setProduto(std::shared_ptr<ProdutoVendidoStore> produto) {
    // Checked before anything is assigned: a null argument throws and leaves the current store in
    // use.
    produto = exigir(std::move(produto), "produtos");
    if (produto != m_produto) {
        m_produto = std::move(produto);
        Q_EMIT produtoChanged();
        religar();
    }
}

void PesagemStore::setBalancaConfig(std::shared_ptr<BalancaConfigStore> balancaConfig) {
    balancaConfig = exigir(std::move(balancaConfig), "configuração da balança");
    if (balancaConfig != m_balancaConfig) {
        m_balancaConfig = std::move(balancaConfig);
        Q_EMIT balancaConfigChanged();
        religar();
    }
}

void PesagemStore::setComandasConfig(std::shared_ptr<ComandasConfigStore> comandasConfig) {
    comandasConfig = exigir(std::move(comandasConfig), "configuração das comandas");
    if (comandasConfig != m_comandasConfig) {
        m_comandasConfig = std::move(comandasConfig);
        Q_EMIT comandasConfigChanged();
        religar();
    }
}

void PesagemStore::religar() {
    // All old connections go first. Otherwise each call would add duplicates, and replaced stores
    // would still trigger recalculations.
    for (const auto &conexao : std::as_const(m_conexoes)) {
        disconnect(conexao);
    }
    m_conexoes.clear();
    // The prices belong to inner stores that can themselves be replaced. When that happens
    // religar() runs again, to listen to the new ones.
    m_conexoes << connect(m_produto.get(), &ProdutoVendidoStore::produtoPesadoChanged, this,
                          &PesagemStore::religar)
               << connect(m_produto.get(), &ProdutoVendidoStore::produtoLivreChanged, this,
                          &PesagemStore::religar)
               << connect(m_produto->produtoPesado().get(), &ProdutoStore::precoVendaChanged, this,
                          &PesagemStore::recalcular)
               << connect(m_produto->produtoLivre().get(), &ProdutoStore::precoVendaChanged, this,
                          &PesagemStore::recalcular)
               << connect(m_balancaConfig.get(), &BalancaConfigStore::taraChanged, this,
                          &PesagemStore::recalcular);
    recalcular();
}

void PesagemStore::recalcular() {
    const double precoKg = m_produto->produtoPesado()->precoVenda();
    const double precoLivre = m_produto->produtoLivre()->precoVenda();
    const double valor = precoKg * m_peso;

    // The signals go out one at a time, so a slot on an early one can still read a later value
    // from the previous calculation.
    if (atribuirObservavel(m_precoVendaKg, precoKg)) {
        Q_EMIT precoVendaKgChanged();
    }
    if (atribuirObservavel(m_valorVenda, valor)) {
        Q_EMIT valorVendaChanged();
    }
    if (atribuirObservavel(m_temTaraConfigurada, m_balancaConfig->tara() > 0)) {
        Q_EMIT temTaraConfiguradaChanged();
    }
    // The fixed price acts as a ceiling. At 50.00 per kg and a fixed price of 30.00, 0.5 kg gives
    // 25.00 and stays by weight, while 0.7 kg gives 35.00 and switches. A fixed price of zero
    // never switches, although every value would reach it.
    if (atribuirObservavel(m_isBuffetLivre, valor >= precoLivre && precoLivre > 0)) {
        Q_EMIT isBuffetLivreChanged();
    }
}

AtendimentoEntity PesagemStore::toAtendimento() const {
    const bool livre = m_isBuffetLivre;
    const auto tipo = m_comandasConfig->tipo();
    AtendimentoEntity atendimento;
    atendimento.produto =
        livre ? m_produto->produtoLivre()->toEntity() : m_produto->produtoPesado()->toEntity();
    // With the fixed price the sale is one unit: 0.7 kg at 50.00 per kg with a fixed price of
    // 30.00 gives quantity 1 and final price 30.00.
    atendimento.qtd = livre ? 1.0 : m_peso;
    atendimento.precoFinal = livre ? m_produto->produtoLivre()->precoVenda() : m_valorVenda;
    // Only a reusable card brings its own number; for other types the field is left as the entity
    // creates it.
    if (tipo == EnumTipoComanda(EnumTipoComanda::comandaReutilizavel)) {
        atendimento.numeroAtendimento = m_numeroComanda;
    }
    atendimento.livre = livre;
    // The value by weight is kept even when the fixed price is charged, 35.00 in the example
    // above.
    atendimento.precoPesagem = m_valorVenda;
    atendimento.precoVendaKg = m_precoVendaKg;
    atendimento.peso = m_peso;
    atendimento.avulso = tipo == EnumTipoComanda(EnumTipoComanda::comandaImpressa);
    atendimento.idVinculacao = m_idVinculacao;
    return atendimento;
}
