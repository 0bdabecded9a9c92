/*
 * Binds the generic record service to the scale settings; the behaviour comes from BaseService,
 * and the constructors only choose the repository.
 */
#pragma once

#include "records/balanca_config/balanca_config_entity.h"
#include "records/balanca_config/balanca_config_repository_local.h"
#include "records/balanca_config/i_balanca_config_service.h"
#include "service/base_service.h"

#include <memory>
#include <utility>

class BalancaConfigService : public BaseService<BalancaConfigEntity> {
public:
    BalancaConfigService()
        : BaseService(std::make_shared<BalancaConfigRepositoryLocal>()) {}
    /* Accepts another implementation of the table interface, for example a substitute in tests. */
    explicit BalancaConfigService(std::shared_ptr<IBalancaConfigRepositoryLocal> repository)
        : BaseService(std::move(repository)) {}
};
