#pragma once

#include "core/module.h"

// The root module: the application's singletons and the top of the route table.
class AppModule : public Module {
public:
    std::vector<ModuleImport> imports() const override;
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
