#pragma once

#include "entity/base_entity_fields.h"

// A stored record: a plain value type that carries its identity and timestamps in `base`.
class IBaseEntity {
public:
    virtual ~IBaseEntity() = default;

    virtual BaseEntityFields &base() = 0;
    virtual const BaseEntityFields &base() const = 0;

protected:
    IBaseEntity() = default;
    IBaseEntity(const IBaseEntity &) = default;
    IBaseEntity(IBaseEntity &&) = default;
    IBaseEntity &operator=(const IBaseEntity &) = default;
    IBaseEntity &operator=(IBaseEntity &&) = default;
};
