/*
 * Lets plain test slots seed the pairing record and drive coroutine hubs to their end. Both rodar
 * overloads hand the task to CoroTest::executar and give back its error as an exception_ptr, null
 * on success; the overload for tasks with a value first wraps them in guardarResultado, so that
 * the value lands in Saida. A pairing must be saved before apagarVinculacao runs, because it
 * dereferences what getFirst finds.
 */
#pragma once

#include "app/modules/vinculacao/vinculacao_entity.h"
#include "app/modules/vinculacao/vinculacao_service.h"
#include "support/coro_test.h"
#include "support/erro_teste.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Stores the pairing record in the real settings database of the current working directory.
inline VinculacaoEntity salvarVinculacao(VinculacaoAplicativoEnum aplicativo,
                                         std::optional<QString> host = std::nullopt,
                                         std::optional<QString> porta = std::nullopt,
                                         const QString &idVinculacao = QStringLiteral("vinc-1")) {
    VinculacaoEntity vinculacao(BaseEntityFields::novo(), QStringLiteral("12345678000199"),
                                QStringLiteral("Restaurante Teste"), std::move(host),
                                std::move(porta), true, aplicativo, std::nullopt, idVinculacao, 7);
    VinculacaoService().saveOrUpdate(vinculacao);
    return vinculacao;
}

template <typename T> QCoro::Task<> guardarResultado(QCoro::Task<T> task, std::optional<T> *saida) {
    *saida = co_await std::move(task);
}

// Runs a task to the end: its result or its error.
template <typename T> struct Saida {
    // Stays empty when the task throws, since the assignment in guardarResultado is then never
    // reached.
    std::optional<T> valor;
    std::exception_ptr erro;
};

template <typename T> Saida<T> rodar(QCoro::Task<T> &&task) {
    Saida<T> saida;
    saida.erro = CoroTest::executar(guardarResultado(std::move(task), &saida.valor));
    return saida;
}

inline std::exception_ptr rodar(QCoro::Task<> &&task) {
    return CoroTest::executar(std::move(task));
}

// Soft-deletes the stored pairing record, as the settings do.
inline void apagarVinculacao() {
    VinculacaoService servico;
    VinculacaoEntity vinculacao = *servico.getFirst();
    vinculacao.base().dataHoraDeletado = QDateTime::currentDateTime();
    servico.deletar(vinculacao);
}
