/*
 * Binds the generic record service to the comanda settings; it adds no operations, and the
 * constructors only decide which repository BaseService works on.
 */
#pragma once

#include "records/comandas_config/comandas_config_entity.h"
#include "records/comandas_config/comandas_config_repository_local.h"
#include "records/comandas_config/i_comandas_config_service.h"
#include "service/base_service.h"

#include <memory>
#include <utility>

class ComandasConfigService : public BaseService<ComandasConfigEntity> {
public:
    ComandasConfigService()
        : BaseService(std::make_shared<ComandasConfigRepositoryLocal>()) {}
    /* Lets the caller supply and share the repository, for example a substitute in tests. */
    explicit ComandasConfigService(std::shared_ptr<IComandasConfigRepositoryLocal> repository)
        : BaseService(std::move(repository)) {}
};
