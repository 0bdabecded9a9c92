#pragma once

#include "records/vinculacao/i_vinculacao_service.h"
#include "utils/app_exception.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A failure of the PostgreSQL client (connection, authentication, SQL), with its own text.
// Never carries the password.
class TramaDatabaseException : public AppException {
public:
    explicit TramaDatabaseException(QString message)
        : AppException(std::move(message)) {}
};

// Every time limit of the management database, in one place; each wait is at most 30 s.
//
// Why these values: the server-side limits abort the statement and with it the transaction, so
// nothing of a service stays half-written, and the server reports its own error. The client-side
// limit is larger than both, so a server that works always answers first; it only ends a
// statement when the server (or the network) went silent. Then the connection is shut down
// before COMMIT was sent and the server rolls the transaction back when it sees it closed, or,
// if that never reaches it, after `transacaoOciosa`. Only a COMMIT whose answer was lost is in
// doubt; the server is then asked whether it committed (see TramaDatabase::runTx).
// Worst cases: a statement on a connection of its own 5 + 12 = 17 s; a COMMIT in doubt and its
// check 12 + 5 + 12 = 29 s.
struct TramaLimites {
    // libpq's connect_timeout: connecting and logging in (whole seconds, libpq's unit).
    static constexpr int conexaoSegundos = 5;

    // Server side (lock_timeout): waiting for a row lock that another scale or the cash register
    // holds, such as the comanda's.
    std::chrono::milliseconds bloqueio{5000};
    // Server side (statement_timeout): one statement in all, lock waits included.
    std::chrono::milliseconds comando{8000};
    // Client side: from sending a statement to its whole answer. Past it the connection's socket
    // is shut down and the statement fails with TramaDatabase::textoTempoEsgotado().
    std::chrono::milliseconds resposta{12000};
    // Server side (idle_in_transaction_session_timeout): a transaction whose client vanished
    // without closing is ended and its row locks released.
    std::chrono::milliseconds transacaoOciosa{20000};
};

static_assert(TramaLimites{}.resposta > TramaLimites{}.comando &&
                  TramaLimites{}.comando > TramaLimites{}.bloqueio,
              "the server must give up before the client");
static_assert(2 * TramaLimites{}.resposta + std::chrono::seconds(TramaLimites::conexaoSegundos) <=
                  std::chrono::seconds(30),
              "a COMMIT in doubt and its check stay within 30 s");

// Where and how to connect; the password stays out of every message.
struct TramaConexao {
    QString host;
    int porta = 0;
    QString senha;
    QString usuario = QStringLiteral("postgres");
    // libpq's sslmode: "prefer" uses TLS whenever the server offers it; "require" refuses a
    // server without it; "verify-full" also checks the certificate against `certificadoCa` and
    // the host name. "disable" sends everything, the password exchange included, in the clear.
    QString sslmode = QStringLiteral("prefer");
    // The authority's certificate file for "verify-full"; empty: libpq's own default.
    QString certificadoCa;
    TramaLimites limites;

    // The password, role, TLS mode and authority of the deployment settings.
    void lerImplantacao();
    // The libpq connection string: every value quoted and escaped, the server-side limits in
    // its options. Fails when the host is not a host name or IP address (libpq would read a
    // comma, a slash or an at sign as other hosts or a Unix-domain socket), and on an unknown
    // TLS mode.
    std::string stringConexao() const;
    // "porta" parsed as a decimal integer; fails with the parse error.
    static int lerPorta(const QString &porta);
};

// An open transaction, and the connection it runs on. Only TramaDatabase touches them, on a
// worker thread, one statement at a time.
class TramaTransacao;
class TramaSessao;

// The statements of one transaction, sent one after another on the worker that holds it: a
// service goes out without a trip back to the UI thread between its statements.
class TramaComandos {
public:
    explicit TramaComandos(TramaTransacao &txn)
        : m_txn(txn) {}

    // Runs one statement in the transaction, with named parameters as TramaDatabase::rawQuery.
    // A statement that fails ends the action (the transaction is then rolled back) with the same
    // error rawQuery would give.
    QList<QVariantMap> executar(const QString &sql, const QVariantMap &parametros = {});

private:
    TramaTransacao &m_txn;
};

// The management system's PostgreSQL database, at the stored pairing record's address. One
// connection is kept open between statements and transactions, so a sale does not log in again
// (each login costs the server a process and the password exchange); it is opened again when the
// address or login changes, when the server closed it meanwhile, and after a failure that may
// have left it broken. A statement that finds it in use gets a connection of its own.
// Statements take named parameters (`@nome`), always sent as bound parameters; rows come back as
// column-name maps in the server's order. Every libpq call runs off the UI thread, and every
// wait ends within the limits of TramaLimites.
class TramaDatabase {
public:
    using Linha = QVariantMap;

    static constexpr int connectTimeoutSegundos = TramaLimites::conexaoSegundos;

    explicit TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService);
    TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService, TramaLimites limites);
    ~TramaDatabase();
    TramaDatabase(const TramaDatabase &) = delete;
    TramaDatabase &operator=(const TramaDatabase &) = delete;

    const TramaLimites &limites() const { return m_limites; }
    // Closes the kept connection (on a worker, without waiting); a later statement opens one.
    void fecharConexaoMantida();
    // The message of a statement ended by the client-side limit.
    // The failure of the connection that a libpq text describes, in the station's words; none
    // for the server's answer to a statement, which is shown as it comes.
    static std::optional<QString> textoDaFalha(const QString &textoLibpq);
    static QString textoTempoEsgotado();

    // Runs one statement outside a transaction.
    QCoro::Task<QList<Linha>> rawQuery(QString sql, QVariantMap queryParameters = {});

    // BEGIN; the action; COMMIT, or ROLLBACK when the action fails (its failure is passed on).
    // The action runs on a worker, all of it in one go, so it must own what it uses and touch
    // nothing of the UI thread; the time limits watch each of its statements as they watch
    // rawQuery's. A COMMIT whose answer did not come within the limit is in doubt: the server
    // is asked on a new connection whether the transaction committed, and only a confirmed
    // commit succeeds.
    template <typename T> QCoro::Task<T> runTx(std::function<T(TramaComandos &)> action) {
        // Shared with the worker, which may outlive this coroutine when it is cancelled.
        auto resultado = std::make_shared<std::optional<T>>();
        co_await executarTransacao([resultado, acao = std::move(action)](TramaComandos &comandos) {
            resultado->emplace(acao(comandos));
        });
        co_return std::move(**resultado);
    }

    // Runs one statement on a connection of its own to the given address (not the stored one),
    // within that address's limits.
    static QCoro::Task<QList<Linha>> rawQueryEm(TramaConexao conexao, QString sql,
                                                QVariantMap queryParameters = {});

    // `@nome` parameters turned into $1, $2, ... in order of first use; texts, quoted names and
    // comments are left alone. Fails when a parameter is missing from `parametros`.
    static std::pair<std::string, QList<QVariant>>
    converterParametros(const QString &sql, const QVariantMap &parametros);

    // The parameters to connect with: the stored pairing record's address, the deployment's
    // password, this instance's limits. Fails with "Vinculação não configurada" without a
    // pairing record.
    TramaConexao conexaoArmazenada() const;

private:
    // BEGIN, the action and the end on one worker; the connection is kept for the next. A failed
    // COMMIT is passed on, unless it was in doubt and the server confirms the commit on a new
    // connection; a failed ROLLBACK is not (the connection is closed, which discards the
    // transaction).
    QCoro::Task<> executarTransacao(std::function<void(TramaComandos &)> acao);
    // The kept connection when it is free and for this address and login; else a new one.
    std::shared_ptr<TramaSessao> tomarSessao(const std::string &stringConexao);
    // Keeps it for the next statement, unless another is kept already.
    void devolverSessao(std::shared_ptr<TramaSessao> sessao, std::string stringConexao);

    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    TramaLimites m_limites;
    // UI thread only.
    std::shared_ptr<TramaSessao> m_sessao;
    std::string m_stringSessao;
};
