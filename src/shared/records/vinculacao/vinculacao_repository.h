#pragma once

#include "records/vinculacao/i_vinculacao_repository.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "repository/base_repository_local.h"

// Maps VinculacaoEntity to the table `vinculacao`. A row that cannot be read throws
// RegistroInvalidoException.
class VinculacaoRepository : public BaseRepositoryLocal<VinculacaoEntity> {
public:
    QString tableName() const override { return QStringLiteral("vinculacao"); }
    void create(Batch &batch) const override;
    MapaColunas toMap(const VinculacaoEntity &entity) const override;
    VinculacaoEntity fromMap(const MapaColunas &row) const override;

    // Every sale asks for it (twice on the local management system's back-end): kept in memory
    // for the whole process and read again only when the connection's mark of the table
    // changed, which every write of this connection and every commit of another does.
    std::optional<VinculacaoEntity> getFirst() override;

    // Whether this station was ever paired with an establishment (any back-end but the test
    // store), the pairing live or since deleted.
    static bool jaVinculadaAEstabelecimento();
};
