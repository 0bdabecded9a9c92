#pragma once

#include "scale/balanca_config.h"
#include "support/coro_test.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Helpers shared by the scale tests.
namespace ScaleTest {

inline BalancaConfig config(EnumModeloBalanca modelo, const QString &porta, int sleep,
                            bool leituraContinua = false) {
    BalancaConfig c;
    c.modeloBalanca = modelo;
    c.porta = porta;
    c.baudRate = 9600;
    c.bits = 8;
    c.parity = EnumParity::none;
    c.stopBits = EnumStopBits::one;
    c.sleep = sleep;
    c.leituraContinua = leituraContinua;
    return c;
}

// Runs a task with a result and keeps both the result and the error.
template <typename T>
std::pair<std::optional<T>, std::exception_ptr> executar(QCoro::Task<T> &&task) {
    std::optional<T> valor;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    };
    auto erro = CoroTest::executar(wrapper(std::move(task), &valor));
    return {std::move(valor), erro};
}

} // namespace ScaleTest
