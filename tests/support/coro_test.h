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

// Runs a task with a result; the result is empty when it threw or timed out.
template <typename T>
std::optional<T> resultado(QCoro::Task<T> &&task,
                           std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    std::optional<T> valor;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    };
    const auto erro = executar(wrapper(std::move(task), &valor), limite);
    if (erro) {
        return std::nullopt;
    }
    return valor;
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
