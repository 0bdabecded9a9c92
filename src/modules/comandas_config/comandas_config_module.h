#pragma once

#include "core/module.h"

// The stored comanda settings: repository and service.
class ComandasConfigModule : public Module {
public:
    void binds(Injector &injector) const override;
};
