#pragma once

#include "records/impressora_config/impressora_config_entity.h"
#include "repository/i_base_repository_local.h"

// Table `impressora_config`: the generic table access, nothing added.
using IImpressoraConfigRepositoryLocal = IBaseRepositoryLocal<ImpressoraConfigEntity>;
