#pragma once

#include "records/vinculacao/vinculacao_entity.h"
#include "service/i_base_service.h"

using IVinculacaoService = IBaseService<VinculacaoEntity>;
