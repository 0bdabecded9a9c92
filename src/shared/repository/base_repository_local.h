#pragma once

#include "database/banco_local.h"
#include "database/data_hora_texto.h"
#include "database/mapa_colunas.h"
#include "database/sqlite_database.h"
#include "entity/base_entity_fields.h"
#include "entity/i_base_entity.h"
#include "repository/i_base_repository_local.h"
#include "utils/app_exception.h"

#include <QDateTime>
#include <QString>

#include <concepts>
#include <memory>

// Generic access to one table. A subclass supplies the table name, its CREATE TABLE statement
// and the column mapping; table and column names only ever come from that code, and every
// value goes to SQLite as a bound argument.
template <typename T>
requires std::derived_from<T, IBaseEntity>
class BaseRepositoryLocal : public IBaseRepositoryLocal<T> {
public:
    ~BaseRepositoryLocal() override = default;

    virtual QString tableName() const = 0;
    // Adds this table's CREATE TABLE statement to the batch.
    virtual void create(Batch &batch) const = 0;
    // Subclasses start from baseFieldsToRepositoryMap(entity.base()) and add their columns.
    virtual MapaColunas toMap(const T &entity) const = 0;
    virtual T fromMap(const MapaColunas &row) const = 0;

    std::shared_ptr<Database> getDb() const { return BancoLocal().getDb(); }

    QString idColumnName() const { return QStringLiteral("id_") + tableName(); }

    MapaColunas baseFieldsToRepositoryMap(const BaseEntityFields &base) const {
        MapaColunas map;
        map.insert(idColumnName(), base.id);
        map.insert(QStringLiteral("data_hora_criado"),
                   DataHoraTexto::paraColuna(base.dataHoraCriado));
        map.insert(QStringLiteral("data_hora_ultima_alteracao"),
                   DataHoraTexto::paraColuna(base.dataHoraUltimaAlteracao));
        map.insert(QStringLiteral("data_hora_deletado"),
                   DataHoraTexto::paraColuna(base.dataHoraDeletado));
        return map;
    }

    BaseEntityFields baseFieldsFromRepositoryMap(const MapaColunas &row) const {
        const QVariant id = row.value(idColumnName());
        BaseEntityFields base;
        base.id = id.isValid() ? id.toString() : QString();
        base.dataHoraCriado = DataHoraTexto::ler(row.value(QStringLiteral("data_hora_criado")));
        base.dataHoraDeletado = DataHoraTexto::ler(row.value(QStringLiteral("data_hora_deletado")));
        base.dataHoraUltimaAlteracao =
            DataHoraTexto::ler(row.value(QStringLiteral("data_hora_ultima_alteracao")));
        return base;
    }

    QList<T> getAll() override {
        const auto rows = getDb()->rawQuery(QStringLiteral("SELECT * FROM %1 WHERE "
                                                           "data_hora_deletado IS NULL")
                                                .arg(identificadorSql(tableName())));
        QList<T> entities;
        entities.reserve(rows.size());
        for (const auto &row : rows) {
            entities.append(fromMap(row));
        }
        return entities;
    }

    std::optional<T> getFirst() override {
        const QList<T> entities = getAll();
        if (entities.isEmpty()) {
            return std::nullopt;
        }
        return entities.first();
    }

    // The stamps are written to `entity` only once the statement succeeded, so a failed save
    // leaves it as it was (still new, and saveOrUpdate will insert it again).
    T &save(T &entity, DatabaseExecutor *dbExecutor = nullptr) override {
        const auto db = dbExecutor == nullptr ? getDb() : nullptr;
        DatabaseExecutor &executor = dbExecutor != nullptr ? *dbExecutor : *db;

        T gravado = entity;
        if (!gravado.base().dataHoraCriado) {
            gravado.base().dataHoraCriado = QDateTime::currentDateTime();
        }
        executor.insert(tableName(), toMap(gravado));
        entity = std::move(gravado);
        return entity;
    }

    // Also brings a soft-deleted row back to life. Fails when no row has the id: a record that
    // looks stored but is not must not be reported as saved.
    T &update(T &entity, DatabaseExecutor *dbExecutor = nullptr) override {
        const auto db = dbExecutor == nullptr ? getDb() : nullptr;
        DatabaseExecutor &executor = dbExecutor != nullptr ? *dbExecutor : *db;

        T gravado = entity;
        gravado.base().atualizarDataHoraUltimaAlteracao();
        gravado.base().dataHoraDeletado.reset();
        const int alterados =
            executor.update(tableName(), toMap(gravado), idColumnName() + QStringLiteral(" = ?"),
                            {gravado.base().id});
        if (alterados == 0) {
            throw DatabaseException(QStringLiteral("Registro %1 não encontrado em %2 para alterar.")
                                        .arg(gravado.base().id, tableName()));
        }
        entity = std::move(gravado);
        return entity;
    }

    int deletar(const T &entity) override {
        const auto &dataHoraDeletado = entity.base().dataHoraDeletado;
        if (!dataHoraDeletado) {
            throw AppException(
                QStringLiteral(
                    "Informe a data e hora de exclusão antes de excluir o registro %1 de %2.")
                    .arg(entity.base().id, tableName()));
        }
        return getDb()->update(tableName(),
                               MapaColunas{{QStringLiteral("data_hora_deletado"),
                                            DataHoraTexto::escrever(*dataHoraDeletado)}},
                               idColumnName() + QStringLiteral(" = ?"), {entity.base().id});
    }

    int deletarTodos(DatabaseExecutor &executor) override {
        return executor.rawUpdate(QStringLiteral("UPDATE %1 SET data_hora_deletado = ? WHERE "
                                                 "data_hora_deletado IS NULL")
                                      .arg(identificadorSql(tableName())),
                                  {DataHoraTexto::escrever(QDateTime::currentDateTime())});
    }
};
