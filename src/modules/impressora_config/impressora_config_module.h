#pragma once

#include "core/module.h"

// The stored printer settings, the ticket printing and the printer entry of the settings.
class ImpressoraConfigModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
