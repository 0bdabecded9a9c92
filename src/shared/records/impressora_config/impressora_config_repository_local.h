#pragma once

#include "records/impressora_config/i_impressora_config_repository_local.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "repository/base_repository_local.h"

// Maps ImpressoraConfigEntity to the table `impressora_config`. A row that cannot be read throws
// RegistroInvalidoException.
class ImpressoraConfigRepositoryLocal : public BaseRepositoryLocal<ImpressoraConfigEntity> {
public:
    QString tableName() const override { return QStringLiteral("impressora_config"); }
    void create(Batch &batch) const override;
    MapaColunas toMap(const ImpressoraConfigEntity &entity) const override;
    ImpressoraConfigEntity fromMap(const MapaColunas &row) const override;
};
