#pragma once

#include "records/comandas_config/comandas_config_entity.h"
#include "records/comandas_config/i_comandas_config_repository_local.h"
#include "repository/base_repository_local.h"

// Maps ComandasConfigEntity to the table `comandas_config`. A row that cannot be read throws
// RegistroInvalidoException.
class ComandasConfigRepositoryLocal : public BaseRepositoryLocal<ComandasConfigEntity> {
public:
    QString tableName() const override { return QStringLiteral("comandas_config"); }
    void create(Batch &batch) const override;
    MapaColunas toMap(const ComandasConfigEntity &entity) const override;
    ComandasConfigEntity fromMap(const MapaColunas &row) const override;
};
