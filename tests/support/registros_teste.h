#pragma once

#include "records/balanca_config/balanca_config_service.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "records/vinculacao/vinculacao_service.h"

#include <optional>
#include <utility>

// Stores a pairing record of "Restaurante Teste" in the settings database of the current data
// folder (tests link the shared layer for it).
inline VinculacaoEntity salvarVinculacao(VinculacaoAplicativoEnum aplicativo,
                                         std::optional<QString> host = std::nullopt,
                                         std::optional<QString> porta = std::nullopt,
                                         const QString &idVinculacao = QStringLiteral("vinc-1"),
                                         bool servidorLocal = true) {
    VinculacaoEntity vinculacao(BaseEntityFields::novo(), QStringLiteral("12345678000199"),
                                QStringLiteral("Restaurante Teste"), std::move(host),
                                std::move(porta), servidorLocal, aplicativo, std::nullopt,
                                idVinculacao, 7);
    VinculacaoService().saveOrUpdate(vinculacao);
    return vinculacao;
}

// Stores the settings of a Toledo scale answering 0x05 on `porta` (the simulator's link), with
// quick looks and `tara`.
inline BalancaConfigEntity salvarBalancaSimulada(const QString &porta, double tara = 0) {
    BalancaConfig config;
    config.modeloBalanca = EnumModeloBalanca::toledo;
    config.porta = porta;
    config.baudRate = 4800;
    config.bits = 8;
    config.parity = EnumParity::none;
    config.stopBits = EnumStopBits::one;
    config.sleep = 10;
    config.tempoLimite = 3000;
    BalancaConfigEntity entity(BaseEntityFields::novo(), config, tara);
    BalancaConfigService().saveOrUpdate(entity);
    return entity;
}
