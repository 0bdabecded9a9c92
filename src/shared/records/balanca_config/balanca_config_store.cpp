/*
 * Keeps the live scale settings and announces their changes. Each setter hands its value to
 * `atribuirObservavel`, which stores it and returns true only if it differs, so a signal goes out
 * once the new value is readable and a repeated value is silent. A whole record enters through the
 * same setters and leaves through `toEntity`.
 */
#include "records/balanca_config/balanca_config_store.h"

#include "records/atribuir_observavel.h"

BalancaConfigStore::BalancaConfigStore(QObject *parent)
    : QObject(parent) {}

void BalancaConfigStore::setModeloBalanca(std::optional<EnumModeloBalanca> valor) {
    if (atribuirObservavel(m_config.modeloBalanca, valor)) {
        Q_EMIT modeloBalancaChanged();
    }
}

void BalancaConfigStore::setPorta(std::optional<QString> valor) {
    if (atribuirObservavel(m_config.porta, std::move(valor))) {
        Q_EMIT portaChanged();
        // Runs after `portaChanged`, so a directly connected slot of that signal still reads the
        // previous `portaAutomatica`; the new one is announced by `portaAutomaticaChanged`.
        atualizarDerivados();
    }
}

void BalancaConfigStore::setBaudRate(int valor) {
    if (atribuirObservavel(m_config.baudRate, valor)) {
        Q_EMIT baudRateChanged();
    }
}

void BalancaConfigStore::setBits(int valor) {
    if (atribuirObservavel(m_config.bits, valor)) {
        Q_EMIT bitsChanged();
    }
}

void BalancaConfigStore::setParity(std::optional<EnumParity> valor) {
    if (atribuirObservavel(m_config.parity, valor)) {
        Q_EMIT parityChanged();
    }
}

void BalancaConfigStore::setStopBits(std::optional<EnumStopBits> valor) {
    if (atribuirObservavel(m_config.stopBits, valor)) {
        Q_EMIT stopBitsChanged();
    }
}

void BalancaConfigStore::setSleep(int valor) {
    if (atribuirObservavel(m_config.sleep, valor)) {
        Q_EMIT sleepChanged();
    }
}

void BalancaConfigStore::setTempoLimite(int valor) {
    if (atribuirObservavel(m_config.tempoLimite, valor)) {
        Q_EMIT tempoLimiteChanged();
    }
}

void BalancaConfigStore::setTara(double valor) {
    if (atribuirObservavel(m_tara, valor)) {
        Q_EMIT taraChanged();
    }
}

void BalancaConfigStore::setLeituraContinua(bool valor) {
    if (atribuirObservavel(m_config.leituraContinua, valor)) {
        Q_EMIT leituraContinuaChanged();
    }
}

void BalancaConfigStore::setEstabilizacao(EnumEstabilizacao valor) {
    if (atribuirObservavel(m_config.estabilizacao, valor)) {
        Q_EMIT estabilizacaoChanged();
    }
}

void BalancaConfigStore::atualizarDerivados() {
    if (atribuirObservavel(m_portaAutomatica, m_config.portaAutomatica())) {
        Q_EMIT portaAutomaticaChanged();
    }
}

void BalancaConfigStore::atualizarInstanciaBalancaConfig(const BalancaConfigEntity &entity) {
    // The base fields have no signal. They are replaced before the setters run, so a slot that
    // calls `toEntity` already gets the new record's base.
    m_base = entity.base().toStore();
    const BalancaConfig &config = entity.balancaConfig;
    // Signals go out field by field: a slot of `modeloBalancaChanged` still sees the old port and
    // baud rate. When only the baud rate differs, say 4800 to 9600, `baudRateChanged` is the one
    // signal sent.
    setModeloBalanca(config.modeloBalanca);
    setPorta(config.porta);
    setBaudRate(config.baudRate);
    setBits(config.bits);
    setParity(config.parity);
    setStopBits(config.stopBits);
    setSleep(config.sleep);
    setTempoLimite(config.tempoLimite);
    setLeituraContinua(config.leituraContinua);
    setEstabilizacao(config.estabilizacao);
    setTara(entity.tara);
}

BalancaConfigEntity BalancaConfigStore::toEntity() const {
    // `m_portaAutomatica` is left out because it follows from the port.
    return BalancaConfigEntity(m_base.toBaseEntityFields(), m_config, m_tara);
}

std::shared_ptr<BalancaConfigStore>
BalancaConfigStoreFactory::fromEntity(const BalancaConfigEntity &entity) {
    auto store = std::make_shared<BalancaConfigStore>();
    // Nobody can be connected to the new store yet, so the signals of this first fill reach no
    // one.
    store->atualizarInstanciaBalancaConfig(entity);
    return store;
}
