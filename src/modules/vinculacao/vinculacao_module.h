#pragma once

#include "core/module.h"

// Pairing: the stored pairing's repository and service, the pairing service's client, the
// pairing screen with its controller and what is done with the pairing data, and the weighing
// reached once paired. ConclusaoVinculacao takes
// IConfiguracaoService from the module that opened this one (the root module imports the
// settings module).
class VinculacaoModule : public Module {
public:
    void binds(Injector &injector) const override;
    std::vector<Route> routes() const override;
};
