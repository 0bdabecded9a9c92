#pragma once

#include "utils/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Thrown into a coroutine that resumes after its scope was cancelled. It unwinds the coroutine
// without touching its owner; the scope's `launch` swallows it. Never shown to anyone.
class TarefaCancelada : public std::exception {
public:
    const char *what() const noexcept override { return "tarefa cancelada"; }
};

// The failure half of a Resultado, shared by the valued and the void one.
class FalhaDaTarefa {
public:
    bool ok() const { return !m_erro; }
    explicit operator bool() const { return ok(); }
    const std::exception_ptr &erro() const { return m_erro; }
    // The failure's text as the screens show it; empty on success.
    QString mensagem() const { return m_erro ? mensagemDoErro(m_erro) : QString(); }
    // True when the failure is an `E` (the failures a caller treats apart from the rest).
    template <typename E> bool falhouCom() const {
        if (!m_erro) {
            return false;
        }
        try {
            std::rethrow_exception(m_erro);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }
    // A copy of the failure when it is an `E`.
    template <typename E> std::optional<E> falha() const {
        if (!m_erro) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(m_erro);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
    // Raises the failure again; nothing on success.
    void relancar() const {
        if (m_erro) {
            std::rethrow_exception(m_erro);
        }
    }

protected:
    std::exception_ptr m_erro;
};

// What a piece of work ended with: its value, or the failure it raised. A cancellation is never
// kept in one: it goes on ending the coroutine that awaited.
template <typename T> class Resultado : public FalhaDaTarefa {
public:
    static Resultado sucesso(T valor) {
        Resultado r;
        r.m_valor.emplace(std::move(valor));
        return r;
    }
    static Resultado falhou(std::exception_ptr erro) {
        Resultado r;
        r.m_erro = std::move(erro);
        return r;
    }
    // Only on success.
    T &operator*() { return *m_valor; }
    const T &operator*() const { return *m_valor; }
    T *operator->() { return &*m_valor; }
    const T *operator->() const { return &*m_valor; }
    // The value, or the failure raised again.
    T valor() && {
        relancar();
        return std::move(*m_valor);
    }

private:
    std::optional<T> m_valor;
};

template <> class Resultado<void> : public FalhaDaTarefa {
public:
    static Resultado sucesso() { return {}; }
    static Resultado falhou(std::exception_ptr erro) {
        Resultado r;
        r.m_erro = std::move(erro);
        return r;
    }
};

// Runs `funcao` now: its value or its failure. A cancellation passes through.
template <typename F> auto tentar(F &&funcao) -> Resultado<std::invoke_result_t<F &>> {
    using T = std::invoke_result_t<F &>;
    try {
        if constexpr (std::is_void_v<T>) {
            std::invoke(funcao);
            return Resultado<void>::sucesso();
        } else {
            return Resultado<T>::sucesso(std::invoke(funcao));
        }
    } catch (const TarefaCancelada &) {
        throw;
    } catch (...) {
        return Resultado<T>::falhou(std::current_exception());
    }
}

// Awaits `tarefa`: its value or its failure. A cancellation passes through, so no catch-all of
// the caller has to remember it.
template <typename T> QCoro::Task<Resultado<T>> capturar(QCoro::Task<T> tarefa) {
    std::exception_ptr erro;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(tarefa);
            co_return Resultado<void>::sucesso();
        } else {
            co_return Resultado<T>::sucesso(co_await std::move(tarefa));
        }
    } catch (const TarefaCancelada &) {
        throw;
    } catch (...) {
        erro = std::current_exception();
    }
    co_return Resultado<T>::falhou(std::move(erro));
}
