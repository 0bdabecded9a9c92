#pragma once

#include "database/sqlite_database.h"

#include <optional>

// The thin service over one repository. Entities are updated in place and returned.
template <typename T> class IBaseService {
public:
    virtual ~IBaseService() = default;

    virtual std::optional<T> getFirst() = 0;
    // Inserts a new record (dataHoraCriado none), otherwise updates it.
    virtual T &saveOrUpdate(T &entity) = 0;
    // The same decision, inside an open transaction.
    virtual T &saveOrUpdateInTransaction(T &entity, Transacao &transaction) = 0;
    virtual void deletar(const T &entity) = 0;
    // Soft-deletes every live row inside an open transaction (see the repository).
    virtual void deletarTodosInTransaction(Transacao &transaction) = 0;
};
