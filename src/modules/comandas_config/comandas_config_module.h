#pragma once

#include "core/module.h"

// The stored comanda settings (repository and service) and their page in the settings, which
// edits the ComandasConfigStore given as the route's argument.
class ComandasConfigModule : public Module {
public:
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
