#pragma once

#include "entity/base_entity_fields.h"
#include "entity/i_base_entity.h"
#include "scale/balanca_config.h"

// The stored scale settings: serial and scale parameters plus the plate tare.
class BalancaConfigEntity : public IBaseEntity {
public:
    BalancaConfigEntity() = default;
    BalancaConfigEntity(BaseEntityFields base, BalancaConfig balancaConfig, double tara);

    // A fresh installation: Toledo on COM1, 4800 8N1, 100 ms pause, 3000 ms limit, no tare.
    static BalancaConfigEntity novo();

    BaseEntityFields &base() override { return m_base; }
    const BaseEntityFields &base() const override { return m_base; }

    BalancaConfig balancaConfig;
    // Plate tare in kg, subtracted from every weighing.
    double tara = 0;

    bool operator==(const BalancaConfigEntity &outro) const;

private:
    BaseEntityFields m_base;
};
