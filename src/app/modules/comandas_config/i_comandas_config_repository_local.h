#pragma once

#include "app/modules/comandas_config/comandas_config_entity.h"
#include "app/shared/repository/i_base_repository_local.h"

// Table `comandas_config`: the generic table access, nothing added.
using IComandasConfigRepositoryLocal = IBaseRepositoryLocal<ComandasConfigEntity>;
