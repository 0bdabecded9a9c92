#pragma once

#include "records/impressora_config/impressora_config_entity.h"
#include "service/i_base_service.h"

using IImpressoraConfigService = IBaseService<ImpressoraConfigEntity>;
