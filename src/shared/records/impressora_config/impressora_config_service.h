/*
 * Binds the generic service to printer settings, storing them through a new local repository or
 * through one the caller supplies.
 */
#pragma once

#include "records/impressora_config/i_impressora_config_service.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "records/impressora_config/impressora_config_repository_local.h"
#include "service/base_service.h"

#include <memory>
#include <utility>

class ImpressoraConfigService : public BaseService<ImpressoraConfigEntity> {
public:
    ImpressoraConfigService()
        : BaseService(std::make_shared<ImpressoraConfigRepositoryLocal>()) {}
    /* Takes the interface, so another implementation can stand in for the table. */
    explicit ImpressoraConfigService(std::shared_ptr<IImpressoraConfigRepositoryLocal> repository)
        : BaseService(std::move(repository)) {}
};
