#pragma once

#include "core/module.h"

// The local server's page of the settings. Its test uses the hub factory registered above it.
class ServidorConfigModule : public Module {
public:
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
