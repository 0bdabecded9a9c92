#pragma once

#include "database/mapa_colunas.h"
#include "utils/app_exception.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class Database;
class Transacao;

// A failure reported by SQLite (or a misuse of the connection). The message carries SQLite's
// own text and the statement, never the bound values.
class DatabaseException : public AppException {
public:
    explicit DatabaseException(QString message, int codigo = 0);

    // SQLite extended result code, 0 when the error did not come from SQLite.
    int codigo() const { return m_codigo; }
    int codigoPrimario() const { return m_codigo & 0xff; }

private:
    int m_codigo;
};

// Statements collected to run later, in order, as one unit.
class Batch {
public:
    struct Comando {
        QString sql;
        QVariantList argumentos;
    };

    void execute(const QString &sql, const QVariantList &argumentos = {});
    const QList<Comando> &comandos() const { return m_comandos; }
    qsizetype size() const { return m_comandos.size(); }

private:
    QList<Comando> m_comandos;
};

// What runs statements: the plain connection or an open transaction on it. Values always go
// as bound arguments; table and column names given to insert/update must come from code.
// Synchronous on purpose: the statements are tiny and local, and without a suspension point
// no object can go away under a call and a transaction can never interleave with others.
class DatabaseExecutor {
public:
    virtual ~DatabaseExecutor() = default;

    void execute(const QString &sql, const QVariantList &argumentos = {});
    QList<MapaColunas> rawQuery(const QString &sql, const QVariantList &argumentos = {});
    // Returns the number of rows changed.
    int rawUpdate(const QString &sql, const QVariantList &argumentos = {});
    // Returns the rowid of the inserted row.
    qint64 rawInsert(const QString &sql, const QVariantList &argumentos = {});

    // INSERT INTO tabela (columns in map order) VALUES (?, ...). Returns the rowid.
    qint64 insert(const QString &tabela, const MapaColunas &valores);
    // UPDATE tabela SET every column of the map WHERE `where`. Returns the rows changed.
    int update(const QString &tabela, const MapaColunas &valores, const QString &where,
               const QVariantList &whereArgs = {});

    // Runs every statement of the batch, all or nothing.
    virtual void executarBatch(const Batch &batch) = 0;

protected:
    // The connection to run on; throws when this executor cannot run statements now.
    virtual Database &conexaoParaComando() = 0;
};

// One SQLite connection (RAII). Use it from the UI thread only.
class Database : public DatabaseExecutor, public std::enable_shared_from_this<Database> {
public:
    struct OpcoesAbertura {
        // Schema version kept in user_version; 0 leaves the version alone.
        int versao = 0;
        // New file (version 0): runs inside the transaction that then sets the version.
        std::function<void(Transacao &, int versao)> onCreate;
        // Older file: runs inside the transaction that then sets the version.
        std::function<void(Transacao &, int versaoAntiga, int versaoNova)> onUpgrade;
        // Every first open, after creation or upgrade.
        std::function<void(Database &)> onOpen;
    };

    // The connection shared by the whole process for this file, opened (and created or
    // upgraded) on the first call; later calls return the same connection and ignore `opcoes`.
    // A file whose version is above `opcoes.versao` is opened as it is: there is no downgrade.
    static std::shared_ptr<Database> abrirCompartilhado(const QString &caminho,
                                                        const OpcoesAbertura &opcoes);
    // Test hook: closes every shared connection, so the next open starts over.
    static void fecharTodasCompartilhadas();

    // What an SQLite result code means to a person, when it is a failure of the disk or of
    // another program; none for the file's own rules (constraints, missing tables).
    static std::optional<QString> textoDaFalhaSqlite(int codigo);

    // How long a statement waits for a lock another connection holds before it fails.
    static constexpr int esperaBloqueioMs = 5000;

    // A private connection of its own, outside the shared registry, with no version handling.
    static std::shared_ptr<Database> abrir(const QString &caminho);

    // Test hook: called with the text of every statement that any connection runs.
    // Returns the previous observer.
    using ObservadorSql = std::function<void(const QString &sql)>;
    static ObservadorSql definirObservadorSql(ObservadorSql observador);

    ~Database() override;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &caminho() const { return m_caminho; }
    bool isOpen() const { return m_handle != nullptr; }
    void fechar();

    // Runs `corpo(transacao)` in one transaction: commits when it returns, rolls back when
    // it throws (and the error goes on to the caller).
    template <typename F> auto emTransacao(F &&corpo) -> std::invoke_result_t<F, Transacao &>;

    // Runs the batch in a transaction of its own.
    void executarBatch(const Batch &batch) override;

    // Whether `tabela` may have changed since an earlier mark: equal marks mean it did not. It
    // counts every statement of this connection that writes the table (committed or not, raw
    // SQL included) and, through PRAGMA data_version, every commit of another connection or
    // process; a connection opened again never repeats an earlier mark. Runs one statement, on
    // the plain connection.
    struct MarcaTabela {
        quint64 conexao = 0;
        qint64 versaoDados = -1;
        quint64 escritas = 0;
        bool operator==(const MarcaTabela &) const = default;
    };
    MarcaTabela marcaTabela(const QString &tabela);

protected:
    Database &conexaoParaComando() override;

private:
    struct ChaveConstrucao {};

public:
    Database(ChaveConstrucao, QString caminho, sqlite3 *handle);

private:
    friend class DatabaseExecutor;
    friend class Transacao;

    struct Resultado {
        QList<MapaColunas> linhas;
        int alteracoes = 0;
        qint64 ultimoId = 0;
    };
    Resultado executarComando(const QString &sql, const QVariantList &argumentos,
                              bool coletarLinhas);
    DatabaseException erroSqlite(int codigo, const QString &sql) const;

    // The settings are read several times per sale, always with the same texts: parsing them
    // again each time cost more than running them. Kept reset (no lock held between runs), most
    // recently used last. `tabelas`: those the statement writes, lower-case, as SQLite's
    // authorizer named them while preparing it.
    static constexpr size_t limitePreparados = 32;
    struct Preparado {
        QByteArray sql;
        sqlite3_stmt *stmt = nullptr;
        std::vector<QByteArray> tabelas;
    };
    std::vector<Preparado> m_preparados;

    // A statement prepared before for the same text, taken out of the kept ones; a null stmt
    // if none.
    Preparado retirarPreparado(const QByteArray &sql);
    // Reset and kept for the next run of its text (the oldest finalised past the limit).
    void devolverPreparado(Preparado preparado);
    static int autorizar(void *db, int acao, const char *a, const char *b, const char *,
                         const char *);

    // Where the authorizer writes the tables of the statement being prepared; none otherwise.
    std::vector<QByteArray> *m_tabelasDoPreparo = nullptr;
    std::map<QByteArray, quint64> m_escritasPorTabela;
    quint64 m_numeroConexao = 0;

    QString m_caminho;
    sqlite3 *m_handle = nullptr;
    Transacao *m_transacaoAtiva = nullptr;
};

// An open transaction (BEGIN IMMEDIATE). Rolls back on destruction unless committed.
// While it is open, the plain connection refuses statements: they would silently join it.
class Transacao : public DatabaseExecutor {
public:
    explicit Transacao(Database &db);
    ~Transacao() override;
    Transacao(const Transacao &) = delete;
    Transacao &operator=(const Transacao &) = delete;

    void commit();
    void rollback();
    bool isAtiva() const { return m_ativa; }
    Database &database() { return *m_db; }

    // Runs the batch inside this transaction.
    void executarBatch(const Batch &batch) override;

protected:
    Database &conexaoParaComando() override;

private:
    friend class Database;
    void encerrar();

    std::shared_ptr<Database> m_db;
    bool m_ativa = false;
};

// A table or column name as a quoted SQL identifier.
QString identificadorSql(const QString &nome);

// The schema version kept in user_version.
int lerVersao(DatabaseExecutor &executor);

template <typename F>
auto Database::emTransacao(F &&corpo) -> std::invoke_result_t<F, Transacao &> {
    Transacao transacao(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<F, Transacao &>>) {
        std::forward<F>(corpo)(transacao);
        transacao.commit();
    } else {
        auto resultado = std::forward<F>(corpo)(transacao);
        transacao.commit();
        return resultado;
    }
}
