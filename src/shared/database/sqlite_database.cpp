/*
 * Opens SQLite files and runs statements on them, with transactions, shared connections and
 * versioned creation or upgrade. The DatabaseExecutor helpers ask conexaoParaComando for the
 * connection and hand the SQL to executarComando, which prepares, binds and steps it and returns
 * rows, change count and last row id. While a Transacao is active, the connection refuses direct
 * commands and they must go through the transaction. Prepared statements are kept for reuse,
 * together with the tables they write, which SQLite reports through autorizar. Those tables feed
 * the write counters that marcaTabela reads.
 */
#include "database/sqlite_database.h"

#include "utils/erro_sistema.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaType>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace {

// Holds strong references: a shared connection stays open after its last user lets go, until
// fecharTodasCompartilhadas closes it.
std::map<QString, std::shared_ptr<Database>> &conexoesCompartilhadas() {
    static std::map<QString, std::shared_ptr<Database>> conexoes;
    return conexoes;
}

Database::ObservadorSql &observadorSql() {
    static Database::ObservadorSql observador;
    return observador;
}

// Gives relative and absolute spellings of a path the same map key. Symbolic links are not
// resolved, so a link and its target count as two files.
QString caminhoNormalizado(const QString &caminho) {
    return QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
}

struct FinalizarComando {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using ComandoPreparado = std::unique_ptr<sqlite3_stmt, FinalizarComando>;

// Checks what sqlite3_prepare_v2 left after the first statement. "SELECT 1; " leaves only a space
// and passes; "SELECT 1; SELECT 2" stops at the second "S" and fails. A trailing SQL comment fails
// too.
bool restoSoSeparadores(const char *resto) {
    for (; resto != nullptr && *resto != '\0'; ++resto) {
        const char c = *resto;
        if (c != ';' && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return false;
        }
    }
    return true;
}

// Binds by the type held in the QVariant and returns SQLite's code for the caller to check.
// `indice` counts from 1, as SQLite does. Values that cannot be stored faithfully throw instead of
// being converted.
int ligarParametro(sqlite3_stmt *stmt, int indice, const QVariant &valor, const QString &sql) {
    if (!valor.isValid()) {
        return sqlite3_bind_null(stmt, indice);
    }
    switch (valor.typeId()) {
    case QMetaType::Nullptr:
        return sqlite3_bind_null(stmt, indice);
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, indice, valor.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, indice, valor.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong numero = valor.toULongLong();
        // SQLite integers are signed 64-bit: anything above 9223372036854775807 would wrap to a
        // negative number.
        if (numero > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            throw DatabaseException(
                QStringLiteral("Número grande demais para o banco de dados local (parâmetro "
                               "%1 de: %2)")
                    .arg(indice)
                    .arg(sql));
        }
        return sqlite3_bind_int64(stmt, indice, static_cast<sqlite3_int64>(numero));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, indice, valor.toDouble());
    case QMetaType::QString: {
        // A null QString is still text: "" must not turn into NULL in a NOT NULL column.
        const QByteArray texto = valor.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes; `texto` is destroyed on return, before the
        // statement is stepped.
        return sqlite3_bind_text64(stmt, indice, texto.constData(),
                                   static_cast<sqlite3_uint64>(texto.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    case QMetaType::QByteArray: {
        const QByteArray dados = valor.toByteArray();
        // constData() is not null even for an empty array, so that is stored as a zero-length blob
        // and not as NULL.
        return sqlite3_bind_blob64(stmt, indice, dados.constData(),
                                   static_cast<sqlite3_uint64>(dados.size()), SQLITE_TRANSIENT);
    }
    // A QDateTime, for one, ends here: dates have to be turned into text before they are bound.
    default:
        throw DatabaseException(
            QStringLiteral("Tipo de valor não suportado pelo banco de dados local: %1 "
                           "(parâmetro %2 de: %3)")
                .arg(QString::fromLatin1(valor.typeName()))
                .arg(indice)
                .arg(sql));
    }
}

// Goes by the type of the stored value, not the declared column type, so one column may give
// different QVariant types from row to row. NULL gives an invalid QVariant.
QVariant lerColuna(sqlite3_stmt *stmt, int coluna) {
    switch (sqlite3_column_type(stmt, coluna)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt, coluna));
    case SQLITE_FLOAT:
        return QVariant::fromValue<double>(sqlite3_column_double(stmt, coluna));
    case SQLITE_TEXT: {
        // The text is fetched before its length, because sqlite3_column_text may convert the value
        // and sqlite3_column_bytes then counts the converted form. The explicit length keeps
        // embedded zero bytes.
        const auto *texto = reinterpret_cast<const char *>(sqlite3_column_text(stmt, coluna));
        return QVariant::fromValue(QString::fromUtf8(texto, sqlite3_column_bytes(stmt, coluna)));
    }
    case SQLITE_BLOB: {
        const auto *dados = static_cast<const char *>(sqlite3_column_blob(stmt, coluna));
        return QVariant::fromValue(QByteArray(dados, sqlite3_column_bytes(stmt, coluna)));
    }
    default:
        return {};
    }
}

} // namespace

DatabaseException::DatabaseException(QString message, int codigo)
    : AppException(std::move(message))
    , m_codigo(codigo) {}

// Only queues the command; order of addition is order of execution.
void Batch::execute(const QString &sql, const QVariantList &argumentos) {
    m_comandos.append({sql, argumentos});
}

// ----- DatabaseExecutor -----

void DatabaseExecutor::execute(const QString &sql, const QVariantList &argumentos) {
    conexaoParaComando().executarComando(sql, argumentos, false);
}

QList<MapaColunas> DatabaseExecutor::rawQuery(const QString &sql, const QVariantList &argumentos) {
    return conexaoParaComando().executarComando(sql, argumentos, true).linhas;
}

// The count is sqlite3_changes, which statements other than INSERT, UPDATE and DELETE leave
// untouched: after a CREATE TABLE it still tells of the write before it.
int DatabaseExecutor::rawUpdate(const QString &sql, const QVariantList &argumentos) {
    return conexaoParaComando().executarComando(sql, argumentos, false).alteracoes;
}

// Returns SQLite's rowid, which for a table with a text primary key is not that key. A statement
// that inserts nothing leaves the id of an earlier insert.
qint64 DatabaseExecutor::rawInsert(const QString &sql, const QVariantList &argumentos) {
    return conexaoParaComando().executarComando(sql, argumentos, false).ultimoId;
}

// Columns and values follow the order of `valores`: entries a and b in table t give INSERT INTO
// "t" ("a", "b") VALUES (?, ?). Names are quoted and values are bound, so neither is read as SQL.
qint64 DatabaseExecutor::insert(const QString &tabela, const MapaColunas &valores) {
    if (valores.isEmpty()) {
        throw DatabaseException(QStringLiteral("Nenhuma coluna para inserir em %1.").arg(tabela));
    }
    QStringList colunas;
    QStringList marcadores;
    for (const auto &[coluna, valor] : valores) {
        colunas << identificadorSql(coluna);
        marcadores << QStringLiteral("?");
    }
    // The arg() with several strings fills the places in one pass, so a "%2" inside a name is not
    // replaced in its turn.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(identificadorSql(tabela), colunas.join(QStringLiteral(", ")),
                                 marcadores.join(QStringLiteral(", ")));
    return rawInsert(sql, valores.valores());
}

// An empty `where` updates every row of the table. `where` goes into the statement as written, so
// values belong in `whereArgs`.
int DatabaseExecutor::update(const QString &tabela, const MapaColunas &valores,
                             const QString &where, const QVariantList &whereArgs) {
    if (valores.isEmpty()) {
        throw DatabaseException(QStringLiteral("Nenhuma coluna para alterar em %1.").arg(tabela));
    }
    QStringList atribuicoes;
    for (const auto &[coluna, valor] : valores) {
        atribuicoes << identificadorSql(coluna) + QStringLiteral(" = ?");
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2")
                      .arg(identificadorSql(tabela), atribuicoes.join(QStringLiteral(", ")));
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    // The SET markers come before those of WHERE, so the arguments must be joined in that order:
    // SET "a" = ?, "b" = ? WHERE id = ? takes a, b, id.
    return rawUpdate(sql, valores.valores() + whereArgs);
}

// ----- Database -----

Database::Database(ChaveConstrucao, QString caminho, sqlite3 *handle)
    : m_caminho(std::move(caminho))
    , m_handle(handle) {
    // Numbers start at 1 and are not reused, so a mark taken on a closed connection does not match
    // one from its successor, whose write counters start again from zero.
    static std::atomic<quint64> conexoes{0};
    m_numeroConexao = ++conexoes;
    // Installed before any statement is prepared: one compiled earlier would be kept without its
    // list of written tables.
    sqlite3_set_authorizer(m_handle, &Database::autorizar, this);
}

// SQLite calls this while it compiles a statement. It only takes notes and permits everything; the
// list it fills belongs to the executarComando call in progress.
int Database::autorizar(void *db, int acao, const char *a, const char *b, const char *,
                        const char *) {
    auto *self = static_cast<Database *>(db);
    if (self->m_tabelasDoPreparo == nullptr) {
        // Prepared again by SQLite after a schema change: the text, and its tables, are the same.
        return SQLITE_OK;
    }
    const char *tabela = nullptr;
    switch (acao) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        tabela = a;
        break;
    case SQLITE_ALTER_TABLE:
        // For ALTER TABLE SQLite passes the schema name first and the table second.
        tabela = b;
        break;
    default:
        return SQLITE_OK;
    }
    if (tabela != nullptr) {
        // Lower case, because SQLite table names ignore case and marcaTabela looks them up that
        // way. An UPDATE is reported once per column set, hence the search for duplicates.
        const QByteArray nome = QByteArray(tabela).toLower();
        auto &tabelas = *self->m_tabelasDoPreparo;
        if (std::find(tabelas.begin(), tabelas.end(), nome) == tabelas.end()) {
            tabelas.push_back(nome);
        }
    }
    return SQLITE_OK;
}

// A mark to compare with a later one, to learn whether a table may have changed. data_version
// moves when another connection commits to the file, whatever the table, but not for this
// connection's own writes; those are counted per table in m_escritasPorTabela. Two UPDATEs of a
// table here raise `escritas` by 2. It runs as a direct command, so it throws while a transaction
// is open.
Database::MarcaTabela Database::marcaTabela(const QString &tabela) {
    MarcaTabela marca;
    marca.conexao = m_numeroConexao;
    const auto linhas = conexaoParaComando()
                            .executarComando(QStringLiteral("PRAGMA data_version"), {}, true)
                            .linhas;
    marca.versaoDados =
        linhas.isEmpty() ? -1 : linhas.first().value(QStringLiteral("data_version")).toLongLong();
    const auto escritas = m_escritasPorTabela.find(tabela.toUtf8().toLower());
    marca.escritas = escritas == m_escritasPorTabela.end() ? 0 : escritas->second;
    return marca;
}

Database::~Database() {
    fechar();
}

std::shared_ptr<Database> Database::abrir(const QString &caminho) {
    const QString normalizado = caminhoNormalizado(caminho);
    sqlite3 *handle = nullptr;
    const int codigo = sqlite3_open_v2(
        normalizado.toUtf8().constData(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (codigo != SQLITE_OK) {
        // SQLite usually returns a handle even when the open fails: it holds the message, which
        // must be read before the handle is closed.
        const QString mensagem = handle != nullptr ? QString::fromUtf8(sqlite3_errmsg(handle))
                                                   : QString::fromUtf8(sqlite3_errstr(codigo));
        sqlite3_close_v2(handle);
        throw DatabaseException(
            QStringLiteral("Não foi possível abrir o banco de dados local %1: %2 (código %3)")
                .arg(normalizado, mensagem)
                .arg(codigo),
            codigo);
    }
    // Extended codes tell failures apart in more detail; textoDaFalhaSqlite cuts them back to the
    // primary code.
    sqlite3_extended_result_codes(handle, 1);
    // Another process (a second Quilora, an installer's sqlite3) may hold the file's lock for a
    // moment: wait for it instead of failing at once.
    sqlite3_busy_timeout(handle, esperaBloqueioMs);
    // Durability is chosen here, not left to the build's defaults: a rollback journal, and every
    // commit synced to the disk before it returns. A sale written down before its send must
    // survive a power cut, and a settings save cut off halfway must leave the old rows whole.
    // (WAL would also be atomic, but its -wal and -shm files next to the database trip up
    // copies and readers that cannot write to the folder.)
    auto db = std::make_shared<Database>(ChaveConstrucao{}, normalizado, handle);
    // Run through sqlite3_exec because executarComando accepts a single statement per call. `db`
    // already owns the handle, so the throw below also closes it.
    static const char *const duravel = "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;";
    if (const int codigo = sqlite3_exec(handle, duravel, nullptr, nullptr, nullptr);
        codigo != SQLITE_OK) {
        // Another program holding the file, typically: said as any statement's failure.
        throw db->erroSqlite(codigo, QString::fromLatin1(duravel));
    }
    return db;
}

// Returns the connection already open for the path, ignoring `opcoes`, or opens the file and
// brings it to opcoes.versao. A new file reads as version 0 and goes to onCreate; one at version 4
// with versao 7 gets onUpgrade(transacao, 4, 7).
std::shared_ptr<Database> Database::abrirCompartilhado(const QString &caminho,
                                                       const OpcoesAbertura &opcoes) {
    const QString chave = caminhoNormalizado(caminho);
    auto &conexoes = conexoesCompartilhadas();
    if (const auto it = conexoes.find(chave); it != conexoes.end() && it->second->isOpen()) {
        return it->second;
    }

    auto db = abrir(chave);
    // This first read spares a file already up to date the write lock. A versao of 0 turns
    // versioning off, and a file of a higher version is left as it is.
    if (opcoes.versao > 0 && lerVersao(*db) < opcoes.versao) {
        db->emTransacao([&](Transacao &transacao) {
            // Read again under the write lock: another process may have got there first.
            const int antiga = lerVersao(transacao);
            if (antiga == 0) {
                if (opcoes.onCreate) {
                    opcoes.onCreate(transacao, opcoes.versao);
                }
            } else if (antiga < opcoes.versao) {
                if (opcoes.onUpgrade) {
                    opcoes.onUpgrade(transacao, antiga, opcoes.versao);
                }
            } else {
                // The file has reached this version or a later one meanwhile; writing user_version
                // now could lower it.
                return;
            }
            // PRAGMA takes no bound arguments; the number comes from code.
            transacao.execute(QStringLiteral("PRAGMA user_version = %1").arg(opcoes.versao));
        });
    }
    // Runs outside the transaction, and only when the file was really opened, not when a
    // connection is reused.
    if (opcoes.onOpen) {
        opcoes.onOpen(*db);
    }
    // Registered last: if creation, upgrade or onOpen throws, no half-prepared connection stays in
    // the map and the next call starts over.
    conexoes[chave] = db;
    return db;
}

// Code that still holds one of these connections keeps the object, but its commands throw from now
// on.
void Database::fecharTodasCompartilhadas() {
    auto &conexoes = conexoesCompartilhadas();
    for (auto &[caminho, db] : conexoes) {
        db->fechar();
    }
    conexoes.clear();
}

// Applies to all connections of the process. The previous observer is returned so that the caller
// can put it back.
Database::ObservadorSql Database::definirObservadorSql(ObservadorSql observador) {
    auto anterior = std::move(observadorSql());
    observadorSql() = std::move(observador);
    return anterior;
}

// The active transaction is ended first, so its destructor does not try to roll back on a closed
// handle. The kept statements are finalized before the close, since sqlite3_close_v2 would
// otherwise hold the connection, and the file, until the last one goes. A second call does
// nothing.
void Database::fechar() {
    if (m_transacaoAtiva != nullptr) {
        m_transacaoAtiva->encerrar();
    }
    for (const Preparado &p : m_preparados) {
        sqlite3_finalize(p.stmt);
    }
    m_preparados.clear();
    if (m_handle != nullptr) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

void Database::executarBatch(const Batch &batch) {
    emTransacao([&](Transacao &transacao) { transacao.executarBatch(batch); });
}

// A direct command would run inside the open transaction without its author knowing, and be undone
// with it; refusing makes the mistake visible. Transacao gets past this check through its own
// conexaoParaComando.
Database &Database::conexaoParaComando() {
    if (m_transacaoAtiva != nullptr) {
        throw DatabaseException(QStringLiteral(
            "Há uma transação aberta no banco de dados local: execute o comando por ela."));
    }
    return *this;
}

// Call it right after the failure, because sqlite3_errmsg describes the latest call on the
// connection and another call may replace the text.
DatabaseException Database::erroSqlite(int codigo, const QString &sql) const {
    const QString mensagem = m_handle != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                                                 : QString::fromUtf8(sqlite3_errstr(codigo));
    const QString tecnico = QStringLiteral("Erro no banco de dados local: %1 (código %2) em: %3")
                                .arg(mensagem)
                                .arg(codigo)
                                .arg(sql);
    // A failure of the disk or of another program, in the station's words; SQLite's text (and
    // the statement) to the log. A rule of the file (a constraint, a missing table) stays as
    // SQLite says it, for whoever mends the file.
    if (const std::optional<QString> texto = textoDaFalhaSqlite(codigo)) {
        ErroSistema::registrar(*texto, tecnico);
        return DatabaseException(*texto, codigo);
    }
    return DatabaseException(tecnico, codigo);
}

std::optional<QString> Database::textoDaFalhaSqlite(int codigo) {
    // The low byte of an extended code is the primary one: SQLITE_IOERR_WRITE, 778, is 3 * 256 +
    // 10, and 10 is SQLITE_IOERR.
    switch (codigo & 0xFF) {
    case SQLITE_FULL:
        return QStringLiteral("Disco cheio: não há espaço para gravar as configurações. Libere "
                              "espaço no disco e tente novamente.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("O banco de dados de configurações está em uso por outro "
                              "programa. Tente novamente.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("Sem permissão para gravar as configurações na pasta de dados do "
                              "Quilora.");
    case SQLITE_IOERR:
        return QStringLiteral("Falha de leitura ou gravação no disco ao usar as configurações.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("O arquivo de configurações está danificado.");
    case SQLITE_NOMEM:
        return QStringLiteral("Memória insuficiente para usar as configurações.");
    default:
        return std::nullopt;
    }
}

// Takes a kept statement for the same text or prepares a new one, binds, steps to the end and
// gives the statement back. The statement is out of the cache while it runs, so a nested call with
// the same text prepares its own.
Database::Resultado Database::executarComando(const QString &sql, const QVariantList &argumentos,
                                              bool coletarLinhas) {
    if (m_handle == nullptr) {
        throw DatabaseException(
            QStringLiteral("O banco de dados local está fechado: %1").arg(m_caminho));
    }
    // Told before the statement is prepared, so it also sees commands that fail, and the BEGIN,
    // COMMIT and ROLLBACK of transactions.
    if (const auto &observador = observadorSql()) {
        observador(sql);
    }

    const QByteArray texto = sql.toUtf8();
    Preparado preparado = retirarPreparado(texto);
    // Ownership moves to the smart pointer, and the exchange leaves none in `preparado`: an
    // exception before `devolucao` exists finalizes the statement once.
    ComandoPreparado stmt(std::exchange(preparado.stmt, nullptr));
    int codigo = SQLITE_OK;
    if (!stmt) {
        sqlite3_stmt *bruto = nullptr;
        const char *resto = nullptr;
        preparado.tabelas.clear();
        // Set only around the prepare, because it points into a local object. While it is null,
        // autorizar notes nothing.
        m_tabelasDoPreparo = &preparado.tabelas;
        codigo = sqlite3_prepare_v2(m_handle, texto.constData(), static_cast<int>(texto.size()),
                                    &bruto, &resto);
        m_tabelasDoPreparo = nullptr;
        stmt.reset(bruto);
        if (codigo != SQLITE_OK) {
            throw erroSqlite(codigo, sql);
        }
        // Empty text, or text with only a comment, prepares without error but gives no statement.
        if (!stmt || !restoSoSeparadores(resto)) {
            throw DatabaseException(
                QStringLiteral("Informe exatamente um comando por execução: %1").arg(sql));
        }
    }
    // Whatever happens below, the statement goes back reset, holding no lock.
    struct Devolucao {
        Database &db;
        const QByteArray &sql;
        ComandoPreparado &stmt;
        Preparado &preparado;
        // Declared after `stmt` and `preparado`, so it is destroyed before them and may still use
        // both. release() empties `stmt`, which would otherwise finalize a statement the cache
        // holds.
        ~Devolucao() {
            preparado.sql = sql;
            preparado.stmt = stmt.release();
            db.devolverPreparado(std::move(preparado));
        }
    } devolucao{*this, texto, stmt, preparado};

    const int parametros = sqlite3_bind_parameter_count(stmt.get());
    // SQLite would take a missing argument as NULL without complaint: "a = ? AND b = ?" with one
    // argument would quietly match nothing.
    if (parametros != argumentos.size()) {
        throw DatabaseException(QStringLiteral("O comando espera %1 argumento(s), recebeu %2: %3")
                                    .arg(parametros)
                                    .arg(argumentos.size())
                                    .arg(sql));
    }
    for (int i = 0; i < parametros; ++i) {
        codigo = ligarParametro(stmt.get(), i + 1, argumentos.at(i), sql);
        if (codigo != SQLITE_OK) {
            throw erroSqlite(codigo, sql);
        }
    }

    // Counted before it runs, so a statement that fails halfway or is rolled back later still
    // tells the readers of its tables to read them again.
    for (const QByteArray &tabela : preparado.tabelas) {
        // A table not seen before starts from 0, so its first write makes the count 1.
        ++m_escritasPorTabela[tabela];
    }

    Resultado resultado;
    // The columns are read once the first step ran: a kept statement is prepared again there
    // when the table changed since ("*" then names the new columns).
    int colunas = -1;
    QStringList nomes;
    // Stepped to the end even when rows are not wanted, so that the statement finishes its work.
    while ((codigo = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (coletarLinhas) {
            if (colunas < 0) {
                colunas = sqlite3_column_count(stmt.get());
                for (int c = 0; c < colunas; ++c) {
                    nomes << QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
                }
            }
            MapaColunas linha;
            for (int c = 0; c < colunas; ++c) {
                // MapaColunas keeps one entry per name: if a join returns two columns called "id",
                // the second value replaces the first. An alias in the SQL keeps both.
                linha.insert(nomes.at(c), lerColuna(stmt.get(), c));
            }
            resultado.linhas.append(std::move(linha));
        }
    }
    if (codigo != SQLITE_DONE) {
        throw erroSqlite(sqlite3_extended_errcode(m_handle), sql);
    }
    resultado.alteracoes = sqlite3_changes(m_handle);
    resultado.ultimoId = sqlite3_last_insert_rowid(m_handle);
    return resultado;
}

// Looks for the exact same text, newest first. An empty result makes executarComando prepare the
// statement.
Database::Preparado Database::retirarPreparado(const QByteArray &sql) {
    for (auto it = m_preparados.rbegin(); it != m_preparados.rend(); ++it) {
        if (it->sql == sql) {
            Preparado preparado = std::move(*it);
            // A reverse iterator's base() lies one element further on, hence the next(): with
            // three entries, the base of rbegin() is position 3, and the base of the one after it
            // is 2, the last entry.
            m_preparados.erase(std::next(it).base());
            return preparado;
        }
    }
    return {};
}

void Database::devolverPreparado(Preparado preparado) {
    sqlite3_stmt *stmt = preparado.stmt;
    if (stmt == nullptr) {
        return;
    }
    sqlite3_reset(stmt);
    // sqlite3_reset keeps the bound values; clearing them frees the copies of texts and blobs
    // while the statement waits.
    sqlite3_clear_bindings(stmt);
    if (m_handle == nullptr) {
        // Closed meanwhile (a statement that closed its own connection).
        sqlite3_finalize(stmt);
        return;
    }
    // Added at the end, so the front holds the statement unused for longest, and that one goes
    // when the limit is passed.
    m_preparados.push_back(std::move(preparado));
    if (m_preparados.size() > limitePreparados) {
        sqlite3_finalize(m_preparados.front().stmt);
        m_preparados.erase(m_preparados.begin());
    }
}

// ----- Transacao -----

Transacao::Transacao(Database &db)
    : m_db(db.shared_from_this()) {
    // SQLite does not nest BEGIN; checking first gives a clear message.
    if (m_db->m_transacaoAtiva != nullptr) {
        throw DatabaseException(
            QStringLiteral("Já há uma transação aberta no banco de dados local."));
    }
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout. What is then read,
    // such as the version in abrirCompartilhado, cannot be changed by another process before the
    // commit.
    m_db->executarComando(QStringLiteral("BEGIN IMMEDIATE"), {}, false);
    // Registered only once BEGIN worked: if it throws, the connection goes on accepting direct
    // commands.
    m_db->m_transacaoAtiva = this;
    m_ativa = true;
}

// Leaving the scope without commit(), by an exception for example, undoes the work. Nothing may
// escape from a destructor, so a failed rollback is swallowed.
Transacao::~Transacao() {
    if (m_ativa) {
        try {
            rollback();
        } catch (...) {
            // Nothing more can be done here; closing the connection drops the transaction.
            encerrar();
        }
    }
}

// If COMMIT fails, encerrar is not reached: the transaction stays active and can be committed
// again, or is rolled back by the destructor.
void Transacao::commit() {
    conexaoParaComando().executarComando(QStringLiteral("COMMIT"), {}, false);
    encerrar();
}

void Transacao::rollback() {
    Database &db = conexaoParaComando();
    // Some errors (a full disk, for one) already rolled SQLite back by themselves.
    if (sqlite3_get_autocommit(db.m_handle) == 0) {
        // Skipped in autocommit mode, where ROLLBACK would itself fail for lack of a transaction.
        db.executarComando(QStringLiteral("ROLLBACK"), {}, false);
    }
    encerrar();
}

// Only detaches the object from the connection and sends no SQL, so it can be called more than
// once. Afterwards the connection takes direct commands again and this object refuses them.
void Transacao::encerrar() {
    if (m_ativa && m_db->m_transacaoAtiva == this) {
        m_db->m_transacaoAtiva = nullptr;
    }
    m_ativa = false;
}

// Stops at the first command that throws. What ran before it stays in the transaction until that
// is rolled back.
void Transacao::executarBatch(const Batch &batch) {
    for (const auto &comando : batch.comandos()) {
        execute(comando.sql, comando.argumentos);
    }
}

Database &Transacao::conexaoParaComando() {
    if (!m_ativa || !m_db->isOpen()) {
        throw DatabaseException(
            QStringLiteral("A transação do banco de dados local já foi encerrada."));
    }
    return *m_db;
}

// Quoting lets a reserved word or a name with spaces serve as an identifier. Inner quotes are
// doubled: a"b becomes "a""b".
QString identificadorSql(const QString &nome) {
    QString escapado = nome;
    escapado.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escapado + QLatin1Char('"');
}

int lerVersao(DatabaseExecutor &executor) {
    const auto linhas = executor.rawQuery(QStringLiteral("PRAGMA user_version"));
    return linhas.isEmpty() ? 0 : linhas.first().entradas().first().second.toInt();
}
