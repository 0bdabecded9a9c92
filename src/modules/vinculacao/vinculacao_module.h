#pragma once

#include "core/module.h"

// The stored pairing: its repository and service.
class VinculacaoModule : public Module {
public:
    void binds(Injector &injector) const override;
};
