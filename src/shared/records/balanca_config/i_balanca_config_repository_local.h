#pragma once

#include "records/balanca_config/balanca_config_entity.h"
#include "repository/i_base_repository_local.h"

// Table `balanca_config`: the generic table access, nothing added.
using IBalancaConfigRepositoryLocal = IBaseRepositoryLocal<BalancaConfigEntity>;
