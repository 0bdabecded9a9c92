#pragma once

#include "records/vinculacao/vinculacao_entity.h"
#include "repository/i_base_repository_local.h"

// Table `vinculacao`: the generic table access, nothing added.
using IVinculacaoRepository = IBaseRepositoryLocal<VinculacaoEntity>;
