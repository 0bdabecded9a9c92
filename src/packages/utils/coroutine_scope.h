#pragma once

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Thrown into a coroutine that resumes after its scope was cancelled. It unwinds the coroutine
// without touching its owner; the scope's `launch` swallows it. Never shown to anyone.
class TarefaCancelada : public std::exception {
public:
    const char *what() const noexcept override { return "tarefa cancelada"; }
};

// Ties the coroutines of one object to that object's life. The owner starts its tasks with
// `launch` and awaits through `guard`: once the scope is cancelled (the owner is disposed) or
// destroyed, every guarded await ends its coroutine with TarefaCancelada instead of resuming
// into a dead or finished object. A catch-all inside such a coroutine must first catch
// TarefaCancelada and rethrow it.
class CoroutineScope {
public:
    CoroutineScope();
    ~CoroutineScope();
    CoroutineScope(const CoroutineScope &) = delete;
    CoroutineScope &operator=(const CoroutineScope &) = delete;

    // Starts `task` without waiting, through the process-wide guard: an error goes to the
    // console, a cancellation ends it silently.
    void launch(QCoro::Task<> task);

    // From now on every guarded await of this scope ends its coroutine. Safe to call twice.
    void cancel();
    bool cancelled() const { return m_estado->cancelado; }

    // Awaits `task`; fails with TarefaCancelada when the scope is cancelled before or while it
    // runs, whether the task then succeeds or fails. Holds no reference to the scope itself, so the
    // scope may die meanwhile.
    template <typename T> QCoro::Task<T> guard(QCoro::Task<T> task) const {
        return guardar(m_estado, std::move(task));
    }
    // Sleeps through the scope.
    QCoro::Task<> sleep(std::chrono::milliseconds espera) const;

private:
    struct Estado {
        bool cancelado = false;
    };

    static void verificar(const std::shared_ptr<const Estado> &estado) {
        if (estado->cancelado) {
            throw TarefaCancelada();
        }
    }

    template <typename T>
    static QCoro::Task<T> guardar(std::shared_ptr<const Estado> estado, QCoro::Task<T> task) {
        verificar(estado);
        // A task that fails after the cancellation ends as cancelled too: its failure must not
        // reach a catch-all that would touch the owner.
        std::exception_ptr falha;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await std::move(task);
            } catch (...) {
                falha = std::current_exception();
            }
            verificar(estado);
            if (falha) {
                std::rethrow_exception(falha);
            }
        } else {
            std::optional<T> resultado;
            try {
                resultado.emplace(co_await std::move(task));
            } catch (...) {
                falha = std::current_exception();
            }
            verificar(estado);
            if (falha) {
                std::rethrow_exception(falha);
            }
            co_return std::move(*resultado);
        }
    }

    std::shared_ptr<Estado> m_estado;
};
