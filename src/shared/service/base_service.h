#pragma once

#include "database/sqlite_database.h"
#include "repository/i_base_repository_local.h"
#include "service/i_base_service.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

template <typename T> class BaseService : public IBaseService<T> {
public:
    explicit BaseService(std::shared_ptr<IBaseRepositoryLocal<T>> repository)
        : m_repository(std::move(repository)) {}

    std::optional<T> getFirst() override { return m_repository->getFirst(); }

    T &saveOrUpdate(T &entity) override {
        if (!entity.base().dataHoraCriado) {
            return m_repository->save(entity);
        }
        return m_repository->update(entity);
    }

    T &saveOrUpdateInTransaction(T &entity, Transacao &transaction) override {
        if (!entity.base().dataHoraCriado) {
            return m_repository->save(entity, &transaction);
        }
        return m_repository->update(entity, &transaction);
    }

    void deletar(const T &entity) override { m_repository->deletar(entity); }
    void deletarTodosInTransaction(Transacao &transaction) override {
        m_repository->deletarTodos(transaction);
    }

protected:
    std::shared_ptr<IBaseRepositoryLocal<T>> m_repository;
};

// One record to save in salvarTodosEmTransacao, with the service that saves it.
template <typename T> struct ItemTransacao {
    IBaseService<T> &service;
    T &entity;
};

template <typename T> ItemTransacao<T> itemTransacao(IBaseService<T> &service, T &entity) {
    return ItemTransacao<T>{service, entity};
}

// Saves (or updates) every record, in order, in one transaction on `db`: it commits when all
// succeed and rolls back when any fails. The records are changed only after the commit, so a
// failure leaves both the file and every record as they were; otherwise a record whose insert
// was rolled back would carry a creation time and the next save would try an update instead.
template <typename... T> void salvarTodosEmTransacao(Database &db, ItemTransacao<T>... itens) {
    std::tuple<T...> copias{itens.entity...};
    db.emTransacao([&](Transacao &transacao) {
        std::apply(
            [&](auto &...copia) {
                (itens.service.saveOrUpdateInTransaction(copia, transacao), ...);
            },
            copias);
    });
    std::apply([&](auto &...copia) { ((itens.entity = std::move(copia)), ...); }, copias);
}
