#pragma once

#include "core/module.h"

// The stored scale settings: repository and service.
class BalancaConfigModule : public Module {
public:
    void binds(Injector &injector) const override;
};
