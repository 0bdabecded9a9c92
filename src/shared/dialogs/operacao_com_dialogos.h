#pragma once

#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QString>

#include <utility>

class QWidget;

// Awaits `tarefa` through `escopo`; a failure is then shown in the error dialog and handed back
// too. Once the scope is cancelled the caller ends and no dialog opens.
template <typename T>
QCoro::Task<Resultado<T>> capturarMostrandoErro(const CoroutineScope &escopo, QWidget *pai,
                                                QCoro::Task<T> tarefa) {
    auto resultado = co_await escopo.capturar(std::move(tarefa));
    if (!resultado) {
        co_await escopo.guard(ErrorDialog::show(pai, resultado.mensagem()));
    }
    co_return resultado;
}

// Runs `operacao` under the loading dialog with `mensagem`; a failure is then shown in the error
// dialog and handed back too, so the caller only decides what follows a success:
//     auto testar = [c](LoadingDialogController &) { return c->testar(); };
//     if (co_await executarComCarregamento(m_escopo, this, texto, testar)) { ... }
// Every await goes through `escopo`: once it is cancelled the caller ends, no dialog opens.
template <typename F>
QCoro::Task<Resultado<LoadingDialog::ResultadoDe<F>>>
executarComCarregamento(const CoroutineScope &escopo, QWidget *pai, QString mensagem, F operacao) {
    co_return co_await capturarMostrandoErro(
        escopo, pai, LoadingDialog::inProgress(pai, std::move(mensagem), std::move(operacao)));
}
