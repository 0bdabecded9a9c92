/*
 * Runs tasks nobody awaits inside a coroutine that catches what they throw and passes it to one
 * process-wide handler, or to stderr when that handler is empty. definirHandler() swaps the
 * handler and hands back the old one, so a caller can restore it later.
 */
#include "async_guard.h"

#include "app_exception.h"

#include <QTextStream>

#include <cstdio>
#include <utility>

namespace AsyncGuard {
namespace {

Handler &handlerAtual() {
    // A default-constructed std::function is empty, which reportarErroNaoTratado() takes as the
    // choice of the console.
    static Handler handler;
    return handler;
}

void escreverNoConsole(const std::exception_ptr &error) {
    QTextStream err(stderr);
    err << mensagemDoErro(error) << '\n';
    const QString stack = stackTraceDoErro(error);
    err << (stack.isEmpty() ? QStringLiteral("(sem stack trace)") : stack) << '\n';
    err.flush();
}

QCoro::Task<> guardar(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportarErroNaoTratado(std::current_exception());
    }
}

} // namespace

void iniciarSemAguardar(QCoro::Task<> &&task) {
    // The guarding coroutine owns the task; dropping its handle lets it finish on its own.
    auto guardada = guardar(std::move(task));
    Q_UNUSED(guardada);
}

void reportarErroNaoTratado(const std::exception_ptr &error) {
    if (handlerAtual()) {
        handlerAtual()(error);
    } else {
        escreverNoConsole(error);
    }
}

Handler definirHandler(Handler handler) {
    return std::exchange(handlerAtual(), std::move(handler));
}

} // namespace AsyncGuard
