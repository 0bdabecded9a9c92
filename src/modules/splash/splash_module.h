#pragma once

#include "core/module.h"

// The start screen and the two routes it chooses between.
class SplashModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
