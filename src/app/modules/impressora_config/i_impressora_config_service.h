#pragma once

#include "app/modules/impressora_config/impressora_config_entity.h"
#include "app/shared/service/i_base_service.h"

using IImpressoraConfigService = IBaseService<ImpressoraConfigEntity>;
