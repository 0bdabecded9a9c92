/*
 * Builds the scale settings record, either from given parts or with the defaults of a new
 * installation, and compares two records by base fields, scale parameters and tare together.
 */
#include "records/balanca_config/balanca_config_entity.h"

#include <utility>

BalancaConfigEntity::BalancaConfigEntity(BaseEntityFields base, BalancaConfig balancaConfig,
                                         double tara)
    : balancaConfig(std::move(balancaConfig))
    , tara(tara)
    , m_base(std::move(base)) {}

BalancaConfigEntity BalancaConfigEntity::novo() {
    BalancaConfig config;
    config.modeloBalanca = EnumModeloBalanca::toledo;
    config.porta = QStringLiteral("COM1");
    config.baudRate = 4800;
    config.bits = 8;
    config.parity = EnumParity::none;
    config.stopBits = EnumStopBits::one;
    config.sleep = 100;
    config.tempoLimite = 3000;
    config.leituraContinua = false;
    return BalancaConfigEntity(BaseEntityFields::novo(), config, 0);
}

// The base fields count too: the same scale settings under different base fields are not equal
// records.
bool BalancaConfigEntity::operator==(const BalancaConfigEntity &outro) const {
    return m_base == outro.m_base && balancaConfig == outro.balancaConfig && tara == outro.tara;
}
