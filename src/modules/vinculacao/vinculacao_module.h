#pragma once

#include "core/module.h"

// Pairing: the stored pairing's repository and service, the pairing service's client, the
// pairing screen's controller and what is done with the pairing data. ConclusaoVinculacao takes
// IConfiguracaoService from the module that opened this one (the root module imports the
// settings module).
class VinculacaoModule : public Module {
public:
    void binds(Injector &injector) const override;
};
