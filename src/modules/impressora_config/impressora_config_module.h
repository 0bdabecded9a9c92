#pragma once

#include "core/module.h"

// The stored printer settings, the ticket printing and their page in the settings, which edits
// the ImpressoraConfigStore given as the route's argument.
class ImpressoraConfigModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
