#pragma once

#include "records/balanca_config/balanca_config_entity.h"
#include "service/i_base_service.h"

using IBalancaConfigService = IBaseService<BalancaConfigEntity>;
