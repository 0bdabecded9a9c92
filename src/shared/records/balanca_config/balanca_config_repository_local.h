#pragma once

#include "records/balanca_config/balanca_config_entity.h"
#include "records/balanca_config/i_balanca_config_repository_local.h"
#include "repository/base_repository_local.h"

// Maps BalancaConfigEntity to the table `balanca_config`. A row that cannot be read throws
// RegistroInvalidoException.
class BalancaConfigRepositoryLocal : public BaseRepositoryLocal<BalancaConfigEntity> {
public:
    QString tableName() const override { return QStringLiteral("balanca_config"); }
    void create(Batch &batch) const override;
    MapaColunas toMap(const BalancaConfigEntity &entity) const override;
    BalancaConfigEntity fromMap(const MapaColunas &row) const override;
};
