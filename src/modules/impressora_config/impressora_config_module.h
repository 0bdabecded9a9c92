#pragma once

#include "core/module.h"

// The stored printer settings and the ticket printing.
class ImpressoraConfigModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
};
