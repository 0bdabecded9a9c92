#pragma once

#include "database/sqlite_database.h"

#include <QList>

#include <optional>

// Table access for one record type, with soft deletion. Entities are passed by reference and
// updated in place; save and update return the same object.
template <typename T> class IBaseRepositoryLocal {
public:
    virtual ~IBaseRepositoryLocal() = default;

    // The live rows (data_hora_deletado NULL), in the order SQLite returns them.
    virtual QList<T> getAll() = 0;
    virtual std::optional<T> getFirst() = 0;
    // `dbExecutor`: an open transaction to run in; none runs on the plain connection.
    virtual T &save(T &entity, DatabaseExecutor *dbExecutor = nullptr) = 0;
    virtual T &update(T &entity, DatabaseExecutor *dbExecutor = nullptr) = 0;
    // Soft deletion: writes entity.base().dataHoraDeletado, which the caller sets first.
    // Returns the number of rows changed.
    virtual int deletar(const T &entity) = 0;
    // Soft-deletes every live row of the table, readable or not, inside `executor` (a record
    // about to take the table's one live place). Returns the number of rows changed.
    virtual int deletarTodos(DatabaseExecutor &executor) = 0;
};
