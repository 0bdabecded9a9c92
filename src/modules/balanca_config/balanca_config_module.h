#pragma once

#include "core/module.h"

// The stored scale settings (repository and service) and their page in the settings, which
// edits the BalancaConfigStore given as the route's argument.
class BalancaConfigModule : public Module {
public:
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
