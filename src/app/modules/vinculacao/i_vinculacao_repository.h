#pragma once

#include "app/modules/vinculacao/vinculacao_entity.h"
#include "app/shared/repository/i_base_repository_local.h"

// Table `vinculacao`: the generic table access, nothing added.
using IVinculacaoRepository = IBaseRepositoryLocal<VinculacaoEntity>;
