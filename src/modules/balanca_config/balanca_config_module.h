#pragma once

#include "core/module.h"

// The stored scale settings (repository and service) and the scale entry of the settings.
class BalancaConfigModule : public Module {
public:
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
