/*
 * Keeps printer settings in memory and announces changes to them. A setter hands the new value to
 * atribuirObservavel() and emits its signal only when that returns true. The printer type also
 * drives four flags, refreshed by atualizarDerivados() after each change of type. Whole records
 * come in through atualizarInstanciaImpressoraConfig() and go out through toEntity(), so a new
 * setting has to be added to both.
 */
#include "records/impressora_config/impressora_config_store.h"

#include "records/atribuir_observavel.h"

#include <utility>

ImpressoraConfigStore::ImpressoraConfigStore(QObject *parent)
    : QObject(parent) {
    // The four flags are initialised to false; this call makes isUSB true to match the initial
    // type. Nothing can be connected yet, so the signal reaches no one.
    atualizarDerivados();
}

void ImpressoraConfigStore::setTipoComunicacaoImpressora(EnumPrinterType valor) {
    if (atribuirObservavel(m_tipoComunicacaoImpressora, valor)) {
        Q_EMIT tipoComunicacaoImpressoraChanged();
        // Runs after the type's own signal, so a slot on tipoComunicacaoImpressoraChanged still
        // reads the old flags. Code that needs a flag should listen to that flag's signal.
        atualizarDerivados();
    }
}

void ImpressoraConfigStore::setImpressoraHabilitada(bool valor) {
    if (atribuirObservavel(m_impressoraHabilitada, valor)) {
        Q_EMIT impressoraHabilitadaChanged();
    }
}

void ImpressoraConfigStore::setNomeImpressora(QString valor) {
    if (atribuirObservavel(m_nomeImpressora, std::move(valor))) {
        Q_EMIT nomeImpressoraChanged();
    }
}

void ImpressoraConfigStore::setSerialImpressora(std::optional<QString> valor) {
    if (atribuirObservavel(m_serialImpressora, std::move(valor))) {
        Q_EMIT serialImpressoraChanged();
    }
}

void ImpressoraConfigStore::setPortaComunicacao(std::optional<QString> valor) {
    if (atribuirObservavel(m_portaComunicacao, std::move(valor))) {
        Q_EMIT portaComunicacaoChanged();
    }
}

void ImpressoraConfigStore::setIpComunicacao(std::optional<QString> valor) {
    if (atribuirObservavel(m_ipComunicacao, std::move(valor))) {
        Q_EMIT ipComunicacaoChanged();
    }
}

void ImpressoraConfigStore::setNumeroColunas(int valor) {
    if (atribuirObservavel(m_numeroColunas, valor)) {
        Q_EMIT numeroColunasChanged();
    }
}

// Leaves numeroColunas alone: going from 58 to 80 mm keeps 32 columns until setNumeroColunas() is
// called.
void ImpressoraConfigStore::setTamanhoBobinaImpressora(EnumTamanhoBobinaImpressora valor) {
    if (atribuirObservavel(m_tamanhoBobinaImpressora, valor)) {
        Q_EMIT tamanhoBobinaImpressoraChanged();
    }
}

void ImpressoraConfigStore::setConfiguracao(EnumPrinterMode valor) {
    if (atribuirObservavel(m_configuracao, valor)) {
        Q_EMIT configuracaoChanged();
    }
}

void ImpressoraConfigStore::setAumentarFonteImpressao(bool valor) {
    if (atribuirObservavel(m_aumentarFonteImpressao, valor)) {
        Q_EMIT aumentarFonteImpressaoChanged();
    }
}

void ImpressoraConfigStore::setImprimirCodigoBarras(bool valor) {
    if (atribuirObservavel(m_imprimirCodigoBarras, valor)) {
        Q_EMIT imprimirCodigoBarrasChanged();
    }
}

void ImpressoraConfigStore::setIsElginMiniPdv(bool valor) {
    if (atribuirObservavel(m_isElginMiniPdv, valor)) {
        Q_EMIT isElginMiniPdvChanged();
    }
}

void ImpressoraConfigStore::setAcentuacao(EnumAcentuacao valor) {
    if (atribuirObservavel(m_acentuacao, valor)) {
        Q_EMIT acentuacaoChanged();
    }
}

void ImpressoraConfigStore::setConsultarStatus(bool valor) {
    if (atribuirObservavel(m_consultarStatus, valor)) {
        Q_EMIT consultarStatusChanged();
    }
}

// Flags change one at a time, each with its signal. From USB to Bluetooth, isBluetooth turns true
// and is announced while isUSB is still true; from Bluetooth to network, there is a moment when no
// flag is true.
void ImpressoraConfigStore::atualizarDerivados() {
    const EnumPrinterType tipo = m_tipoComunicacaoImpressora;
    if (atribuirObservavel(m_isBluetooth, tipo == EnumPrinterType::bluetooth)) {
        Q_EMIT isBluetoothChanged();
    }
    if (atribuirObservavel(m_isUSB, tipo == EnumPrinterType::usbSerial)) {
        Q_EMIT isUSBChanged();
    }
    if (atribuirObservavel(m_isRede, tipo == EnumPrinterType::network)) {
        Q_EMIT isRedeChanged();
    }
    if (atribuirObservavel(m_isSDK, tipo == EnumPrinterType::sdk)) {
        Q_EMIT isSDKChanged();
    }
}

// Setters emit as they go, so a slot that calls toEntity() during this load gets a mixture of new
// and old settings.
void ImpressoraConfigStore::atualizarInstanciaImpressoraConfig(
    const ImpressoraConfigEntity &entity) {
    // Replaced without a signal, and before the settings, so slots run by the setters below
    // already see the new base fields.
    m_base = entity.base().toStore();
    setTipoComunicacaoImpressora(entity.tipoComunicacaoImpressora);
    setConfiguracao(entity.configuracao);
    setAumentarFonteImpressao(entity.aumentarFonteImpressao);
    setImpressoraHabilitada(entity.habilitada);
    setIpComunicacao(entity.ipComunicacao);
    setIsElginMiniPdv(entity.miniPdvElgin);
    setNomeImpressora(entity.nomeImpressora);
    setNumeroColunas(entity.numeroColunas);
    setPortaComunicacao(entity.portaComunicacao);
    setSerialImpressora(entity.serialImpressora);
    setTamanhoBobinaImpressora(entity.tamanhoBobinaImpressora);
    setImprimirCodigoBarras(entity.imprimirCodigoBarras);
    setAcentuacao(entity.acentuacao);
    setConsultarStatus(entity.consultarStatus);
}

// The connection flags are left out because they follow from the type. The constructor takes its
// arguments by position, with the Elgin flag between the font and barcode flags, all three bool.
ImpressoraConfigEntity ImpressoraConfigStore::toEntity() const {
    ImpressoraConfigEntity entity(
        m_base.toBaseEntityFields(), m_tipoComunicacaoImpressora, m_impressoraHabilitada,
        m_nomeImpressora, m_serialImpressora, m_portaComunicacao, m_ipComunicacao, m_numeroColunas,
        m_tamanhoBobinaImpressora, m_configuracao, m_aumentarFonteImpressao, m_isElginMiniPdv,
        m_imprimirCodigoBarras);
    // These two have no constructor parameter; without the assignments they would silently return
    // to their defaults on saving.
    entity.acentuacao = m_acentuacao;
    entity.consultarStatus = m_consultarStatus;
    return entity;
}

std::shared_ptr<ImpressoraConfigStore>
ImpressoraConfigFactory::fromEntity(const ImpressoraConfigEntity &entity) {
    // Created without a QObject parent, so the shared_ptr is the sole owner. A parent given later
    // would delete the object a second time.
    auto store = std::make_shared<ImpressoraConfigStore>();
    // Loaded before anyone can connect, so the caller receives a filled store and sees no signals
    // from the load.
    store->atualizarInstanciaImpressoraConfig(entity);
    return store;
}
