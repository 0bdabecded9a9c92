#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

// Runs a coroutine test body to completion inside a local event loop. QCoro has no test module,
// and waitFor hangs on a throwing task, so errors are caught here and turned into failures.
namespace CoroTest {

// Runs `task` until it finishes or `limite` passes. Returns the error it threw, if any.
// Fails the current test on time-out.
std::exception_ptr executar(QCoro::Task<> &&task,
                            std::chrono::milliseconds limite = std::chrono::seconds(30));

} // namespace CoroTest

template <typename T> QCoro::Task<> guardarResultado(QCoro::Task<T> task, std::optional<T> *saida) {
    *saida = co_await std::move(task);
}

// Runs a task to the end: its result or its error.
template <typename T> struct Saida {
    std::optional<T> valor;
    std::exception_ptr erro;
};

template <typename T>
Saida<T> rodar(QCoro::Task<T> &&task, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    Saida<T> saida;
    saida.erro = CoroTest::executar(guardarResultado(std::move(task), &saida.valor), limite);
    return saida;
}

inline std::exception_ptr rodar(QCoro::Task<> &&task,
                                std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    return CoroTest::executar(std::move(task), limite);
}

namespace CoroTest {

// Runs a task with a result; the result is empty when it threw or timed out.
template <typename T>
std::optional<T> resultado(QCoro::Task<T> &&task,
                           std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    return rodar(std::move(task), limite).valor;
}

} // namespace CoroTest

// Assertions usable inside a coroutine test body: a failed check ends the coroutine.
#define CORO_VERIFY(cond)                                                                          \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(cond), #cond, "", __FILE__, __LINE__))               \
            co_return;                                                                             \
    } while (false)

#define CORO_COMPARE(actual, expected)                                                             \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            co_return;                                                                             \
    } while (false)
