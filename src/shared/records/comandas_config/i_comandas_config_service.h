#pragma once

#include "records/comandas_config/comandas_config_entity.h"
#include "service/i_base_service.h"

using IComandasConfigService = IBaseService<ComandasConfigEntity>;
