#pragma once

#include "records/vinculacao/i_vinculacao_service.h"
#include "utils/app_exception.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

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

// Where and how to connect; the password stays out of every message.
struct TramaConexao {
    QString host;
    int porta = 0;
    QString senha;

    // The libpq connection string: every value quoted and escaped. Fails when the host would
    // make libpq use a Unix-domain socket instead of TCP.
    std::string stringConexao() const;
    // "porta" parsed as a decimal integer; fails with the parse error.
    static int lerPorta(const QString &porta);
};

// An open transaction. Only TramaDatabase touches its connection, on a worker thread, one
// statement at a time.
class TramaTransacao;

// The management system's PostgreSQL database: one connection per statement or transaction,
// opened with the stored pairing record's address and closed again, also after failures.
// Statements take named parameters (`@nome`), always sent as bound parameters; rows come back as
// column-name maps in the server's order. Every libpq call runs off the UI thread.
class TramaDatabase {
public:
    using Linha = QVariantMap;

    static constexpr int connectTimeoutSegundos = 5;

    explicit TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService);

    // Runs one statement. Without `txn` on a connection of its own; with `txn` inside it (the
    // transaction must stay alive until the task completes).
    QCoro::Task<QList<Linha>> rawQuery(QString sql, QVariantMap queryParameters = {},
                                       TramaTransacao *txn = nullptr);

    // BEGIN; the action; COMMIT, or ROLLBACK when the action fails (its failure is passed on).
    template <typename T>
    QCoro::Task<T> runTx(std::function<QCoro::Task<T>(TramaTransacao &)> action) {
        std::shared_ptr<TramaTransacao> txn = co_await abrirTransacao(conexaoArmazenada());
        std::optional<T> resultado;
        std::exception_ptr erro;
        try {
            resultado.emplace(co_await action(*txn));
        } catch (...) {
            erro = std::current_exception();
        }
        co_await encerrarTransacao(std::move(txn), !erro);
        if (erro) {
            std::rethrow_exception(erro);
        }
        co_return std::move(*resultado);
    }

    // Runs one statement on a connection of its own to the given address (not the stored one).
    static QCoro::Task<QList<Linha>> rawQueryEm(TramaConexao conexao, QString sql,
                                                QVariantMap queryParameters = {});

    // `@nome` parameters turned into $1, $2, ... in order of first use; texts, quoted names and
    // comments are left alone. Fails when a parameter is missing from `parametros`.
    static std::pair<std::string, QList<QVariant>>
    converterParametros(const QString &sql, const QVariantMap &parametros);

    // The parameters to connect with: the stored pairing record's address, the deployment's
    // password. Fails with "Vinculação não configurada" without a pairing record.
    TramaConexao conexaoArmazenada() const;

private:
    static QCoro::Task<std::shared_ptr<TramaTransacao>> abrirTransacao(TramaConexao conexao);
    // Commits or rolls back, then closes. A failed COMMIT is passed on; a failed ROLLBACK is not
    // (the connection is closed anyway, which discards the transaction).
    static QCoro::Task<> encerrarTransacao(std::shared_ptr<TramaTransacao> txn, bool commit);

    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
};
