#pragma once

#include "app/modules/balanca_config/balanca_config_entity.h"
#include "app/shared/service/i_base_service.h"

using IBalancaConfigService = IBaseService<BalancaConfigEntity>;
