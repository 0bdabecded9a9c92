/*
 * Builds the comanda settings record, from given parts or from one of two presets, and compares
 * records by value. Apart from the base fields, the presets differ only in the type.
 */
#include "records/comandas_config/comandas_config_entity.h"

#include <utility>

ComandasConfigEntity::ComandasConfigEntity(BaseEntityFields base,
                                           std::optional<EnumTipoComanda> tipo,
                                           bool enviarAtendimento, QStringList itensComanda)
    : tipo(tipo)
    , enviarAtendimento(enviarAtendimento)
    , itensComanda(std::move(itensComanda))
    , m_base(std::move(base)) {}

ComandasConfigEntity ComandasConfigEntity::novo() {
    return ComandasConfigEntity(BaseEntityFields::novo(), std::nullopt, true, {});
}

ComandasConfigEntity ComandasConfigEntity::mock() {
    return ComandasConfigEntity(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa, true,
                                {});
}

// The order of the items counts: the lists {A, B} and {B, A} make different records.
bool ComandasConfigEntity::operator==(const ComandasConfigEntity &outro) const {
    return m_base == outro.m_base && tipo == outro.tipo &&
           enviarAtendimento == outro.enviarAtendimento && itensComanda == outro.itensComanda;
}
