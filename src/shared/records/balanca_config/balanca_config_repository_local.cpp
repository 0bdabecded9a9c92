/*
 * Turns the scale settings into a row of `balanca_config` and back, and queues the table's
 * creation. `toMap` writes an unset enumeration or port as NULL; `fromMap` throws on a damaged
 * required column, while an unknown enumeration number becomes none or a default. Both methods use
 * the same column names, so a new setting has to be added to the two of them and to the table's
 * definition.
 */
#include "records/balanca_config/balanca_config_repository_local.h"

#include "database/esquema_banco.h"
#include "records/leitura_registro.h"

namespace {

// An empty QVariant is written as NULL, so "not chosen" stays distinct from an enumerator numbered
// 0.
template <typename E> QVariant numeroOuNulo(const std::optional<E> &valor) {
    return valor ? QVariant(valor->value()) : QVariant();
}

// None has two sources here: a NULL column and a number that no enumerator carries. Neither one
// fails the read.
template <typename E> std::optional<E> procurar(const std::optional<int> &numero) {
    return numero ? E::getByValue(*numero) : std::nullopt;
}

} // namespace

void BalancaConfigRepositoryLocal::create(Batch &batch) const {
    batch.execute(EsquemaBanco::criarBalancaConfig());
}

MapaColunas BalancaConfigRepositoryLocal::toMap(const BalancaConfigEntity &entity) const {
    const BalancaConfig &config = entity.balancaConfig;
    MapaColunas map = baseFieldsToRepositoryMap(entity.base());
    map.insert(QStringLiteral("tara"), entity.tara);
    map.insert(QStringLiteral("modelo_balanca"), numeroOuNulo(config.modeloBalanca));
    map.insert(QStringLiteral("porta"), config.porta ? QVariant(*config.porta) : QVariant());
    map.insert(QStringLiteral("baud_rate"), config.baudRate);
    map.insert(QStringLiteral("bits"), config.bits);
    map.insert(QStringLiteral("parity"), numeroOuNulo(config.parity));
    map.insert(QStringLiteral("stop_bits"), numeroOuNulo(config.stopBits));
    map.insert(QStringLiteral("sleep"), config.sleep);
    map.insert(QStringLiteral("tempo_limite"), config.tempoLimite);
    // Written as 1 or 0 because `booleano` reads only the integer 1 as true.
    map.insert(QStringLiteral("leitura_continua"), config.leituraContinua ? 1 : 0);
    map.insert(QStringLiteral("estabilizacao"), config.estabilizacao.value());
    return map;
}

BalancaConfigEntity BalancaConfigRepositoryLocal::fromMap(const MapaColunas &row) const {
    const LeitorRegistro leitor(row, tableName());
    BalancaConfig config;
    // The model is required, but a number no model carries reads as none: the scale reader
    // then refuses it with its own message.
    leitor.inteiro64(QStringLiteral("modelo_balanca"));
    // The read above is made for its check alone and throws on NULL, so none here means an
    // unlisted number: 5000000000 does not fit an int, arrives as INT_MIN and finds no model.
    config.modeloBalanca = procurar<EnumModeloBalanca>(
        leitor.numeroEnumeracaoOpcional(QStringLiteral("modelo_balanca")));
    config.porta = leitor.texto(QStringLiteral("porta"));
    config.baudRate = leitor.inteiro(QStringLiteral("baud_rate"));
    config.bits = leitor.inteiro(QStringLiteral("bits"));
    config.parity = procurar<EnumParity>(leitor.numeroEnumeracaoOpcional(QStringLiteral("parity")));
    config.stopBits =
        procurar<EnumStopBits>(leitor.numeroEnumeracaoOpcional(QStringLiteral("stop_bits")));
    config.sleep = leitor.inteiro(QStringLiteral("sleep"));
    config.tempoLimite = leitor.inteiro(QStringLiteral("tempo_limite"));
    config.leituraContinua = leitor.booleano(QStringLiteral("leitura_continua"));
    // A rule from a later version that this one does not know: the default.
    config.estabilizacao =
        EnumEstabilizacao::getByValue(leitor.inteiro(QStringLiteral("estabilizacao")))
            .value_or(EnumEstabilizacao::rapida);
    return BalancaConfigEntity(baseFieldsFromRepositoryMap(row), config,
                               leitor.real(QStringLiteral("tara")));
}
