#pragma once

#include "records/comandas_config/comandas_config_entity.h"
#include "repository/i_base_repository_local.h"

// Table `comandas_config`: the generic table access, nothing added.
using IComandasConfigRepositoryLocal = IBaseRepositoryLocal<ComandasConfigEntity>;
