#pragma once

#include "entity/base_entity_fields.h"
#include "entity/i_base_entity.h"
#include "records/comandas_config/enum_tipo_comanda.h"

#include <QStringList>

#include <optional>

// The stored comanda settings.
class ComandasConfigEntity : public IBaseEntity {
public:
    ComandasConfigEntity() = default;
    ComandasConfigEntity(BaseEntityFields base, std::optional<EnumTipoComanda> tipo,
                         bool enviarAtendimento, QStringList itensComanda);

    // A fresh installation: no type yet (the settings ask for one before saving), sending on.
    static ComandasConfigEntity novo();
    // The test store: printed comandas, sending on.
    static ComandasConfigEntity mock();

    BaseEntityFields &base() override { return m_base; }
    const BaseEntityFields &base() const override { return m_base; }

    std::optional<EnumTipoComanda> tipo;
    // Printed comandas are also sent to the back-end (reusable ones always are).
    bool enviarAtendimento = true;
    // Extra lines printed on the comanda ticket, in order.
    QStringList itensComanda;

    bool operator==(const ComandasConfigEntity &outro) const;

private:
    BaseEntityFields m_base;
};
