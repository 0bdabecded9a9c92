#pragma once

#include "app/modules/vinculacao/vinculacao_entity.h"
#include "app/shared/service/i_base_service.h"

using IVinculacaoService = IBaseService<VinculacaoEntity>;
