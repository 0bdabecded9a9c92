/*
 * Holds the comanda settings in memory and emits a signal only when a value really changes. The
 * type drives two derived flags, recomputed after each change of type. A record is loaded through
 * the same setters, and toEntity() packs the current state, base values included, for saving.
 */
#include "records/comandas_config/comandas_config_store.h"

#include "records/atribuir_observavel.h"

#include <utility>

ComandasConfigStore::ComandasConfigStore(QObject *parent)
    : QObject(parent) {}

// tipoChanged goes out before the flags are recomputed, so a slot it calls directly still sees the
// flags of the previous type.
void ComandasConfigStore::setConfigComanda(std::optional<EnumTipoComanda> tipo) {
    if (atribuirObservavel(m_tipo, tipo)) {
        Q_EMIT tipoChanged();
        atualizarDerivados();
    }
}

void ComandasConfigStore::setEnviarAtendimento(bool valor) {
    if (atribuirObservavel(m_enviarAtendimento, valor)) {
        Q_EMIT enviarAtendimentoChanged();
    }
}

void ComandasConfigStore::setItensComanda(QStringList itens) {
    if (atribuirObservavel(m_itensComanda, std::move(itens))) {
        Q_EMIT itensComandaChanged();
    }
}

void ComandasConfigStore::atualizarDerivados() {
    // An absent type equals neither enumerator, so both flags are false. Going from none to
    // comandaImpressa, this comparison stays false and only isComandaImpressaChanged is emitted.
    if (atribuirObservavel(m_isComandaReutilizavel,
                           m_tipo == EnumTipoComanda(EnumTipoComanda::comandaReutilizavel))) {
        Q_EMIT isComandaReutilizavelChanged();
    }
    if (atribuirObservavel(m_isComandaImpressa,
                           m_tipo == EnumTipoComanda(EnumTipoComanda::comandaImpressa))) {
        Q_EMIT isComandaImpressaChanged();
    }
}

// All four base values are copied, not only the identifier: a store refreshed from a stored
// record must save as an update, never as a second insert of the same id.
void ComandasConfigStore::atualizarInstanciaComandasConfig(const ComandasConfigEntity &entity) {
    m_base = entity.base().toStore();
    setConfigComanda(entity.tipo);
    setEnviarAtendimento(entity.enviarAtendimento);
    setItensComanda(entity.itensComanda);
}

ComandasConfigEntity ComandasConfigStore::toEntity() const {
    return ComandasConfigEntity(m_base.toBaseEntityFields(), m_tipo, m_enviarAtendimento,
                                m_itensComanda);
}

std::shared_ptr<ComandasConfigStore>
ComandasConfigStoreFactory::fromEntity(const ComandasConfigEntity &entity) {
    auto store = std::make_shared<ComandasConfigStore>();
    store->atualizarInstanciaComandasConfig(entity);
    return store;
}
