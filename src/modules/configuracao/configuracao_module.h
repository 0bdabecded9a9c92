#pragma once

#include "core/module.h"

// The settings frame with its four nested pages (scale, printer, comandas, local server).
// Needs the hub factory registered above it (the weighing module's) for the server test.
class ConfiguracaoModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
