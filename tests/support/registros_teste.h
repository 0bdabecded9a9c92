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
    BalancaConfigEntity entity = BalancaConfigEntity::novo();
    entity.balancaConfig.porta = porta;
    entity.balancaConfig.sleep = 10;
    entity.tara = tara;
    BalancaConfigService().saveOrUpdate(entity);
    return entity;
}
