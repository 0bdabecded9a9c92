/*
 * Ties coroutines to a shared cancellation flag: running tasks co-own it, so their checks still
 * work after the scope is destroyed.
 */
#include "coroutine_scope.h"

#include "async_guard.h"

#include <QCoroTimer>

namespace {

QCoro::Task<> ignorarCancelamento(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const TarefaCancelada &) {
        // The owner went away: nothing to report.
    }
}

} // namespace

CoroutineScope::CoroutineScope()
    : m_estado(std::make_shared<Estado>()) {}

CoroutineScope::~CoroutineScope() {
    cancel();
}

void CoroutineScope::launch(QCoro::Task<> task) {
    AsyncGuard::iniciarSemAguardar(ignorarCancelamento(guard(std::move(task))));
}

void CoroutineScope::cancel() {
    m_estado->cancelado = true;
}

// Cancelling does not shorten the wait: TarefaCancelada comes only when the time is up.
QCoro::Task<> CoroutineScope::sleep(std::chrono::milliseconds espera) const {
    return guard(QCoro::sleepFor(espera));
}
