#pragma once

// What the management database's client shares with its PostgreSQL module: the module, built on
// its own and loaded the first time a statement goes out, is the only code that links libpqxx, so
// a station that never talks to a local server does not carry libpq and its TLS, LDAP and Kerberos
// libraries in memory. Only plain C++ and Qt Core types cross between them.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

// Ends the wait of a worker blocked on a connection that went silent. The worker registers the
// socket when it sends a statement; the UI thread's timer asks `verificar`, and once the
// statement's answer is `limite` late the socket is shut down, so libpq's blocking read returns
// at once with a broken connection. The socket is only touched while a worker has it registered,
// under the lock, so a descriptor already closed (and maybe reused) is never shut down.
class Vigia {
public:
    using Relogio = std::chrono::steady_clock;

    explicit Vigia(std::chrono::milliseconds limite)
        : m_limite(limite) {}

    // From the worker: a statement goes out on `socket` now. Shut down at once when the limit
    // already passed (a transaction whose earlier statement timed out).
    void vigiar(int socket) {
        const std::lock_guard<std::mutex> trava(m_mutex);
        m_socket = socket;
        m_inicio = Relogio::now();
        if (m_esgotado) {
            fechar();
        }
    }
    // From the worker: done with the socket (before closing it).
    void soltar() {
        const std::lock_guard<std::mutex> trava(m_mutex);
        m_socket = -1;
        m_inicio.reset();
    }
    // From the UI thread's timer: ends the statement when its answer is `limite` late; otherwise
    // the time until it may be (the whole limit while no statement is out: connecting has
    // libpq's own limit).
    std::chrono::milliseconds verificar() {
        const std::lock_guard<std::mutex> trava(m_mutex);
        if (m_esgotado) {
            return std::chrono::milliseconds(0);
        }
        if (!m_inicio) {
            return m_limite;
        }
        const auto resto =
            std::chrono::ceil<std::chrono::milliseconds>(*m_inicio + m_limite - Relogio::now());
        if (resto.count() > 0) {
            return resto;
        }
        m_esgotado = true;
        fechar();
        return std::chrono::milliseconds(0);
    }
    bool esgotado() const {
        const std::lock_guard<std::mutex> trava(m_mutex);
        return m_esgotado;
    }
    std::chrono::milliseconds limite() const { return m_limite; }

private:
    void fechar() {
        if (m_socket < 0) {
            return;
        }
        // When libpq then closes the socket, the connection is reset and whatever was still
        // queued to send is dropped: a statement (a COMMIT above all) held up in a broken network
        // never reaches the server after the client gave up on it.
        const linger abrupto{1, 0};
#ifdef _WIN32
        ::setsockopt(static_cast<SOCKET>(m_socket), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&abrupto), sizeof abrupto);
        ::shutdown(static_cast<SOCKET>(m_socket), SD_BOTH);
#else
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abrupto, sizeof abrupto);
        ::shutdown(m_socket, SHUT_RDWR);
#endif
    }

    const std::chrono::milliseconds m_limite;
    mutable std::mutex m_mutex;
    int m_socket = -1;
    std::optional<Relogio::time_point> m_inicio;
    bool m_esgotado = false;
};

// A connection to one address with one login, kept between statements and transactions: it
// connects on a worker at its first use, and again when the server closed it meanwhile; after a
// failure that may have left it broken (a time limit, a lost answer) it is closed, so the next
// use connects anew. Used on worker threads one call at a time. The module makes and deletes
// them.
class TramaSessao {
public:
    TramaSessao() = default;
    virtual ~TramaSessao() = default;
    TramaSessao(const TramaSessao &) = delete;
    TramaSessao &operator=(const TramaSessao &) = delete;
};

// A transaction on a session, used from BEGIN to its end on the one worker that runs it. Its
// vigia watches every statement, BEGIN and COMMIT included; once one timed out, every later one
// fails at once. The module makes and deletes them.
class TramaTransacao {
public:
    TramaTransacao(std::shared_ptr<TramaSessao> sessaoAberta, std::shared_ptr<Vigia> vigiaConexao)
        : sessao(std::move(sessaoAberta))
        , vigia(std::move(vigiaConexao)) {}
    virtual ~TramaTransacao() = default;
    TramaTransacao(const TramaTransacao &) = delete;
    TramaTransacao &operator=(const TramaTransacao &) = delete;

    std::shared_ptr<TramaSessao> sessao;
    std::shared_ptr<Vigia> vigia;
};

namespace TramaPg {

// Result of a call on a worker: a value or the client's error as it was thrown, with whether
// the vigia had already ended the statement then; turned into the screen's error on the UI
// thread.
template <typename T> struct Resultado {
    std::optional<T> valor;
    std::exception_ptr erro;
    bool esgotado = false;
};

// How a transaction ended: `erro` when it did not commit (or the COMMIT's answer was lost, with
// `emDuvida` then the transaction's id to ask the server about).
struct Encerramento {
    std::exception_ptr erro;
    bool esgotado = false;
    std::optional<long long> emDuvida;
};

using Linhas = QList<QVariantMap>;

// The module's calls, each run on a worker thread but `criarSessao`, which does no I/O.
struct Funcoes {
    std::shared_ptr<TramaSessao> (*criarSessao)(std::string stringConexao);
    // One statement outside a transaction.
    Resultado<Linhas> (*executarNaSessao)(std::shared_ptr<TramaSessao> sessao,
                                          std::shared_ptr<Vigia> vigia, std::string sql,
                                          QList<QVariant> parametros);
    Resultado<Linhas> (*executarNaTransacao)(TramaTransacao *txn, std::string sql,
                                             QList<QVariant> parametros);
    // BEGIN on the session.
    Resultado<std::shared_ptr<TramaTransacao>> (*abrir)(std::shared_ptr<TramaSessao> sessao,
                                                        std::shared_ptr<Vigia> vigia);
    // COMMIT or ROLLBACK; the session stays open unless the end failed.
    Encerramento (*encerrar)(std::shared_ptr<TramaTransacao> txn, bool commit);
};

} // namespace TramaPg

// The module's one entry point.
#define QUILORA_TRAMA_PG_ENTRADA "quilora_trama_pg_funcoes"
