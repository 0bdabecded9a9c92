#pragma once

#include "core/module.h"

// The password screen in front of the settings. Its check uses the hub factory of the module
// that opened it (the weighing). An `AutenticacaoTempos` registered above (tests) replaces the
// production waits.
class AutenticacaoModule : public Module {
public:
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
