#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

// The process-wide guard for work started without waiting. Every detached task goes through
// `iniciarSemAguardar`: an error that nobody awaits is written to the console (the error, then
// its stack trace) and the program goes on.
namespace AsyncGuard {

using Handler = std::function<void(const std::exception_ptr &)>;

// Starts `task` without waiting for it; its error, if any, goes to the guard.
void iniciarSemAguardar(QCoro::Task<> &&task);

// Reports an error that escaped every caller.
void reportarErroNaoTratado(const std::exception_ptr &error);

// Replaces the handler (tests); returns the previous one. An empty handler restores the console.
Handler definirHandler(Handler handler);

} // namespace AsyncGuard
