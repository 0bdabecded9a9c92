/*
 * Binds the generic service to pairing records, using the table repository by default or one
 * supplied by the caller, such as a substitute in a test.
 */
#pragma once

#include "records/vinculacao/i_vinculacao_service.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "records/vinculacao/vinculacao_repository.h"
#include "service/base_service.h"

#include <memory>
#include <utility>

class VinculacaoService : public BaseService<VinculacaoEntity> {
public:
    VinculacaoService()
        : BaseService(std::make_shared<VinculacaoRepository>()) {}
    explicit VinculacaoService(std::shared_ptr<IVinculacaoRepository> repository)
        : BaseService(std::move(repository)) {}
};
