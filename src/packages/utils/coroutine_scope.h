#pragma once

#include "utils/resultado.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Ties the coroutines of one object to that object's life. The owner starts its tasks with
// `launch` and awaits through `guard`: once the scope is cancelled (the owner is disposed) or
// destroyed, every guarded await ends its coroutine with TarefaCancelada instead of resuming
// into a dead or finished object. `capturar` awaits a task and hands back its value or its
// failure, letting the cancellation through by itself.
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
    // Awaits `task` through the scope: its value or its failure. A cancellation ends the caller.
    template <typename T> QCoro::Task<Resultado<T>> capturar(QCoro::Task<T> task) const {
        return ::capturar(guard(std::move(task)));
    }
    // Sleeps through the scope.
    QCoro::Task<> sleep(std::chrono::milliseconds espera) const;
    // Waits at most `limite` for `sinal` of `objeto`: true when it came in time. Instead of a
    // loop that sleeps and looks again.
    template <typename O, typename S>
    QCoro::Task<bool> esperarSinal(O *objeto, S sinal, std::chrono::milliseconds limite) const {
        return esperar(m_estado, objeto, sinal, limite);
    }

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

    // One wait for a signal or a time limit, whichever comes first. It resumes its coroutine
    // exactly once and through the event loop, never from inside the emission, however often
    // the signal comes; a sender destroyed meanwhile leaves the time limit to end it.
    class EsperaSinal {
    public:
        template <typename O, typename S>
        EsperaSinal(O *objeto, S sinal, std::chrono::milliseconds limite) {
            m_limite.setSingleShot(true);
            m_limite.setInterval(limite);
            m_conexao = QObject::connect(objeto, sinal, &m_limite, [this] { concluir(true); });
            QObject::connect(&m_limite, &QTimer::timeout, [this] { concluir(false); });
        }
        EsperaSinal(const EsperaSinal &) = delete;
        EsperaSinal &operator=(const EsperaSinal &) = delete;

        bool await_ready() const noexcept { return m_concluida; }
        void await_suspend(std::coroutine_handle<> continuacao) {
            m_continuacao = continuacao;
            m_limite.start();
        }
        bool await_resume() const noexcept { return m_veio; }

    private:
        void concluir(bool veio) {
            if (m_concluida) {
                return;
            }
            m_concluida = true;
            m_veio = veio;
            QObject::disconnect(m_conexao);
            m_limite.stop();
            if (m_continuacao) {
                QTimer::singleShot(0, &m_limite, [c = m_continuacao] { c.resume(); });
            }
        }

        QTimer m_limite;
        QMetaObject::Connection m_conexao;
        std::coroutine_handle<> m_continuacao;
        bool m_concluida = false;
        bool m_veio = false;
    };

    template <typename O, typename S>
    static QCoro::Task<bool> esperar(std::shared_ptr<const Estado> estado, O *objeto, S sinal,
                                     std::chrono::milliseconds limite) {
        verificar(estado);
        const bool veio = co_await EsperaSinal(objeto, sinal, limite);
        verificar(estado);
        co_return veio;
    }

    std::shared_ptr<Estado> m_estado;
};
