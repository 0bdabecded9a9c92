/*
 * Writes the comanda settings as one table row and rebuilds them from it, with the type as its
 * number and the item list as JSON text in a single column.
 */
#include "records/comandas_config/comandas_config_repository_local.h"

#include "database/esquema_banco.h"
#include "records/leitura_registro.h"

void ComandasConfigRepositoryLocal::create(Batch &batch) const {
    batch.execute(EsquemaBanco::criarComandasConfig());
}

MapaColunas ComandasConfigRepositoryLocal::toMap(const ComandasConfigEntity &entity) const {
    MapaColunas map = baseFieldsToRepositoryMap(entity.base());
    // No type writes NULL, which the NOT NULL column refuses: the settings ask for a type first.
    map.insert(QStringLiteral("tipo"), entity.tipo ? QVariant(entity.tipo->value()) : QVariant());
    map.insert(QStringLiteral("enviar_atendimento"), entity.enviarAtendimento ? 1 : 0);
    map.insert(QStringLiteral("item_comanda"), textoJson(entity.itensComanda));
    return map;
}

ComandasConfigEntity ComandasConfigRepositoryLocal::fromMap(const MapaColunas &row) const {
    const LeitorRegistro leitor(row, tableName());
    // The result is dropped: the call is made for its check of a required column, ahead of the
    // optional read.
    leitor.inteiro64(QStringLiteral("tipo"));
    const auto numeroTipo = leitor.numeroEnumeracaoOpcional(QStringLiteral("tipo"));
    // A number no type carries, such as 7, loads as no type. An absent item list loads as an empty
    // one.
    return ComandasConfigEntity(
        baseFieldsFromRepositoryMap(row), EnumTipoComanda::getByValue(*numeroTipo),
        leitor.booleano(QStringLiteral("enviar_atendimento")),
        leitor.listaTextosJson(QStringLiteral("item_comanda")).value_or(QStringList()));
}
