#pragma once

#include "app/modules/comandas_config/comandas_config_entity.h"
#include "app/shared/service/i_base_service.h"

using IComandasConfigService = IBaseService<ComandasConfigEntity>;
