#pragma once

#include "app/modules/impressora_config/impressora_config_entity.h"
#include "app/shared/repository/i_base_repository_local.h"

// Table `impressora_config`: the generic table access, nothing added.
using IImpressoraConfigRepositoryLocal = IBaseRepositoryLocal<ImpressoraConfigEntity>;
