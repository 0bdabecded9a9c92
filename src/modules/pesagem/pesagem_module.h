#pragma once

#include "core/module.h"

// The weighing: its controller (one per started module, so every visit of the route gets a
// fresh one), its service, the ticket printing and the three back-ends with the factory that
// picks one for the stored pairing. A `TemposPesagem` registered above this module
// (tests) replaces the production waits.
class PesagemModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
