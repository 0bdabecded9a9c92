// Starts the real quilora executable offscreen on a scratch machine and looks at what it leaves.
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Opens a connection for as long as the object lives. A failed open or a failed exec() stops the
// whole test run through qFatal. An object must not be copied, because both copies would close the
// same handle.
struct Banco {
    sqlite3 *db = nullptr;
    explicit Banco(const QString &caminho) {
        if (sqlite3_open(caminho.toUtf8().constData(), &db) != SQLITE_OK) {
            qFatal("cannot open %s", qPrintable(caminho));
        }
    }
    // sqlite3_close refuses to close while a statement is still open, so coluna() has to finalize
    // its own before it returns.
    ~Banco() { sqlite3_close(db); }
    void exec(const char *sql) {
        char *erro = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
            qFatal("%s: %s", sql, erro);
        }
    }
    // One column of every row, as text and in row order. A NULL gives a null QString. SQL that
    // does not compile leaves `st` null, the first step then returns no row, and the result is an
    // empty list rather than a failure.
    QStringList coluna(const QString &sql, int indice = 0) {
        QStringList valores;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            valores << QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(st, indice)));
        }
        sqlite3_finalize(st);
        return valores;
    }
    QStringList colunas(const QString &tabela) {
        // Each row of table_info describes one column of the table, in table order, with the name
        // at index 1. An unknown table has no rows, so the list is empty.
        return coluna(QStringLiteral("PRAGMA table_info(%1)").arg(tabela), 1);
    }
    // A database whose version was never set reads as 0.
    int versao() { return coluna(QStringLiteral("PRAGMA user_version")).value(0).toInt(); }
};

// What one start left. `codigo` is the program's own exit code when it ended normally, -1 when
// iniciar() gave up waiting and -2 when it crashed.
struct Execucao {
    int codigo;
    QString saida;
    QString erros;
};

// A scratch machine in one temporary folder: HOME is "casa", the working directories are
// "trabalho1" and "trabalho2". The program never sees the real HOME, nor an XDG folder or a data
// folder of the environment it was started from; it closes once its first screen is shown.
class Maquina {
public:
    Maquina()
        : m_ambiente(QProcessEnvironment::systemEnvironment()) {
        for (const char *pasta : {"casa", "trabalho1", "trabalho2"}) {
            QDir(m_raiz.path()).mkpath(QLatin1String(pasta));
        }
        // Removed rather than overwritten, so that a test which sets none of them sees the
        // program's behaviour without configuration.
        for (const char *nome : {"QUILORA_DADOS", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            m_ambiente.remove(QLatin1String(nome));
        }
        m_ambiente.insert(QStringLiteral("HOME"), caminho(QStringLiteral("casa")));
        m_ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_ambiente.insert(QStringLiteral("QUILORA_BENCH_SAIR_AO_EXIBIR"), QStringLiteral("1"));
    }

    bool isValid() const { return m_raiz.isValid(); }
    QString raiz() const { return m_raiz.path(); }
    QString caminho(const QString &relativo) const { return m_raiz.filePath(relativo); }
    // `valor` with "<raiz>" standing for the machine's folder.
    QString expandir(QString valor) const {
        // Works on the by-value copy. With the folder /tmp/m, "<raiz>/dados" becomes
        // "/tmp/m/dados", while "loja/dados" has no marker and stays relative.
        return valor.replace(QStringLiteral("<raiz>"), raiz());
    }
    // Takes effect at the next iniciar(), which hands the whole environment to the new process. A
    // second value for the same name replaces the first.
    void definir(const QString &nome, const QString &valor) { m_ambiente.insert(nome, valor); }

    // Starts a copy of the executable in "bin" from then on, so a quilora.ini can lie beside it.
    bool instalarEmBin() {
        // QFile::copy keeps the permissions, so the copy can be executed, but it does not
        // overwrite: a second call on the same machine returns false.
        const QString destino = caminho(QStringLiteral("bin/quilora"));
        if (!QDir().mkpath(caminho(QStringLiteral("bin"))) ||
            !QFile::copy(QStringLiteral(QUILORA_BIN), destino)) {
            return false;
        }
        m_executavel = destino;
        return true;
    }

    // Blocks until the program ends by itself, which it does after its first screen because of
    // QUILORA_BENCH_SAIR_AO_EXIBIR. A relative `trabalho` is resolved below the machine's folder.
    Execucao iniciar(const QString &trabalho = QStringLiteral("trabalho1")) const {
        QProcess p;
        p.setWorkingDirectory(caminho(trabalho));
        p.setProcessEnvironment(m_ambiente);
        p.start(m_executavel, {});
        // This is also false when the program could not be started, so that case ends as -1 with
        // "timeout" too.
        if (!p.waitForFinished(60000)) {
            p.kill();
            // The second wait lets the killed process end before the QProcess is destroyed.
            p.waitForFinished();
            return {-1, {}, QStringLiteral("timeout")};
        }
        // exitCode() means something only after a normal exit. The -2 keeps a crash from being
        // taken for the 0 or 1 that the tests expect.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Every settings database on the machine, relative to its folder.
    QStringList bancos() const {
        QStringList achados;
        // Hidden is needed to descend into "casa/.local", where the platform's data folder lies.
        // The name must match in full, so a side file such as "quilora.db-journal" is not listed.
        QDirIterator it(raiz(), {QStringLiteral("quilora.db")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            achados << QDir(raiz()).relativeFilePath(it.next());
        }
        return achados;
    }

    // What a working directory holds.
    QStringList conteudo(const QString &trabalho) const {
        // Hidden entries count as well, so a dot file left behind is noticed. Without
        // NoDotAndDotDot the list would never be empty.
        return QDir(caminho(trabalho))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    // Deletes the folder with its contents on destruction. The tests declare each Banco after its
    // Maquina, so the connection closes before the file goes.
    QTemporaryDir m_raiz;
    QProcessEnvironment m_ambiente;
    QString m_executavel = QStringLiteral(QUILORA_BIN);
};

// Stands for "not set" in the tables (an empty text is a value of its own).
const QString kAusente = QStringLiteral("(ausente)");

// The columns that follow the id in each table whose columns are compared here.
const QStringList kBase{QStringLiteral("data_hora_criado"), QStringLiteral("data_hora_deletado"),
                        QStringLiteral("data_hora_ultima_alteracao")};

// Builds the expected columns in table order: the id, the three of kBase, then the table's own.
// For comandas_config that is 1 + 3 + 3 = 7 names. The comparison is exact, so a moved column
// fails like a missing one.
QStringList comBase(const QString &id, const QStringList &resto) {
    return QStringList{id} + kBase + resto;
}

} // namespace

// Every test builds its own Maquina, so no file or variable passes from one test, or one table
// row, to the next.
class TstStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pastaVaziaCriaOBancoNaVersaoAtual();
    void bancoVersao1EMigradoNaPartida();
    // Qt Test does not run a slot ending in "_data" as a test. It calls it to fill the table, then
    // runs the slot of the same name once per row.
    void mesmoBancoDeQualquerPastaDeTrabalho_data();
    void mesmoBancoDeQualquerPastaDeTrabalho();
    void semBancoUtilizavelNaoHaInterface_data();
    void semBancoUtilizavelNaoHaInterface();
};

void TstStartup::pastaVaziaCriaOBancoNaVersaoAtual() {
    Maquina maquina;
    QVERIFY(maquina.isValid());
    maquina.definir(QStringLiteral("QUILORA_DADOS"), maquina.caminho(QStringLiteral("dados")));
    const auto r = maquina.iniciar();
    QCOMPARE(r.codigo, 0);
    // The program's "rss_kb=" on standard output is taken as the sign that the screen was shown.
    // The last test requires its absence.
    QVERIFY2(r.saida.contains(QStringLiteral("rss_kb=")), qPrintable(r.erros));

    const QString arquivo = maquina.caminho(QStringLiteral("dados/databases/quilora.db"));
    // Must come before Banco, because sqlite3_open creates a missing file and would hide that the
    // program made none.
    QVERIFY(QFile::exists(arquivo));
    Banco db(arquivo);
    QCOMPARE(db.versao(), 7);
    // Ordering by rowid follows the order of creation, so this fixes the set of tables and their
    // order. A new table has to be added here.
    QCOMPARE(db.coluna(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "ORDER BY rowid")),
             (QStringList{QStringLiteral("balanca_config"), QStringLiteral("vinculacao"),
                          QStringLiteral("impressora_config"), QStringLiteral("comandas_config"),
                          QStringLiteral("senha_local"), QStringLiteral("venda_pendente")}));
    QCOMPARE(db.colunas(QStringLiteral("balanca_config")),
             comBase(QStringLiteral("id_balanca_config"),
                     {"modelo_balanca", "porta", "baud_rate", "bits", "parity", "stop_bits",
                      "sleep", "tempo_limite", "tara", "leitura_continua", "estabilizacao"}));
    QCOMPARE(db.colunas(QStringLiteral("vinculacao")),
             comBase(QStringLiteral("id_vinculacao"),
                     {"cpf_cnpj", "nome_empresa", "host", "porta", "aplicativo", "detalhes",
                      "id_vinculacao_aplicativo", "id_cliente", "servidor_local"}));
    QCOMPARE(db.colunas(QStringLiteral("impressora_config")),
             comBase(QStringLiteral("id_impressora_config"),
                     {"tipo_comunicacao_impressora", "nome_impressora", "serial_impressora",
                      "porta_comunicacao", "ip_comunicacao", "numero_colunas",
                      "tamanho_bobina_impressora", "imprimir_codigo_barras",
                      "impressora_habilitada", "configuracao", "aumentar_fonte_impressao",
                      "is_elgin_mini_pdv", "acentuacao", "consultar_status"}));
    QCOMPARE(db.colunas(QStringLiteral("comandas_config")),
             comBase(QStringLiteral("id_comandas_config"),
                     {"enviar_atendimento", "tipo", "item_comanda"}));

    // A second start opens the same file without changing it.
    QCOMPARE(maquina.iniciar().codigo, 0);
    // Read again through the connection opened before the second start; the query goes back to the
    // file and sees what the other process committed.
    QCOMPARE(db.versao(), 7);
}

void TstStartup::bancoVersao1EMigradoNaPartida() {
    Maquina maquina;
    QVERIFY(maquina.isValid());
    maquina.definir(QStringLiteral("QUILORA_DADOS"), maquina.caminho(QStringLiteral("dados")));
    QVERIFY(QDir().mkpath(maquina.caminho(QStringLiteral("dados/databases"))));
    const QString arquivo = maquina.caminho(QStringLiteral("dados/databases/quilora.db"));
    {
        // The inner scope closes this connection before the program opens the file to migrate it.
        Banco db(arquivo);
        // The old schema lacks leitura_continua, estabilizacao, servidor_local and the senha_local
        // table, which the checks below look for after the start. Row 'a' has a host and a port,
        // row 'b' has neither.
        db.exec("CREATE TABLE balanca_config (id_balanca_config TEXT PRIMARY KEY NOT NULL, "
                "data_hora_criado TEXT NOT NULL, data_hora_deletado TEXT, "
                "data_hora_ultima_alteracao TEXT, modelo_balanca INTEGER, porta TEXT, "
                "baud_rate INTEGER, bits INTEGER, parity INTEGER, stop_bits INTEGER, "
                "sleep INTEGER, tempo_limite INTEGER, tara REAL);"
                "CREATE TABLE vinculacao (id_vinculacao TEXT PRIMARY KEY NOT NULL, "
                "data_hora_criado TEXT NOT NULL, data_hora_deletado TEXT, "
                "data_hora_ultima_alteracao TEXT, cpf_cnpj TEXT NOT NULL, "
                "nome_empresa TEXT NOT NULL, host TEXT, porta TEXT, aplicativo INTEGER NOT NULL, "
                "detalhes TEXT, id_vinculacao_aplicativo TEXT NOT NULL, "
                "id_cliente INTEGER NOT NULL);"
                "INSERT INTO vinculacao VALUES ('a', '2024-01-01T00:00:00.000', NULL, NULL, "
                "'11222333000181', 'Restaurante', '10.0.0.5', '5432', 1, NULL, '7', 3);"
                "INSERT INTO vinculacao VALUES ('b', '2024-01-01T00:00:00.000', NULL, NULL, "
                "'11222333000181', 'Restaurante', NULL, NULL, 2, NULL, '8', 3);"
                "PRAGMA user_version = 1;");
    }
    const auto r = maquina.iniciar();
    QCOMPARE(r.codigo, 0);
    Banco db(arquivo);
    QCOMPARE(db.versao(), 7);
    QVERIFY(
        db.colunas(QStringLiteral("balanca_config")).contains(QStringLiteral("leitura_continua")));
    QVERIFY(db.colunas(QStringLiteral("balanca_config")).contains(QStringLiteral("estabilizacao")));
    QVERIFY(db.coluna(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))
                .contains(QStringLiteral("senha_local")));
    // Row 'a', with an address, must come out as 1 and row 'b', without one, as 0. In SQL, joining
    // text with NULL gives NULL, so a servidor_local left unfilled would read as an empty text and
    // fail.
    QCOMPARE(db.coluna(QStringLiteral("SELECT id_vinculacao || '=' || servidor_local FROM "
                                      "vinculacao ORDER BY id_vinculacao")),
             (QStringList{QStringLiteral("a=1"), QStringLiteral("b=0")}));
}

void TstStartup::mesmoBancoDeQualquerPastaDeTrabalho_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("variavel");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("pastaDados");
    // "dados=" in the quilora.ini beside the executable, QUILORA_DADOS, XDG_DATA_HOME, and where
    // the data folder must be, below the machine's folder ("<raiz>" in the values).
    QTest::newRow("QUILORA_DADOS absoluta") << kAusente << "<raiz>/dados" << kAusente << "dados";
    // A relative folder counts from the executable's folder, not the working directory: "dados"
    // must end up as "bin/dados" from both trabalho1 and trabalho2.
    QTest::newRow("QUILORA_DADOS relativa a pasta do executavel")
        << kAusente << "dados" << kAusente << "bin/dados";
    QTest::newRow("dados absoluto no quilora.ini")
        << "<raiz>/do-ini" << kAusente << kAusente << "do-ini";
    QTest::newRow("dados relativo no quilora.ini")
        << "loja/dados" << kAusente << kAusente << "bin/loja/dados";
    // Both are set to different folders. Since bancos() must find exactly one database, a second
    // one in "do-ini" would fail the row.
    QTest::newRow("QUILORA_DADOS vale mais que o quilora.ini")
        << "<raiz>/do-ini"
        << "<raiz>/da-variavel" << kAusente << "da-variavel";
    QTest::newRow("nada configurado: pasta da plataforma em HOME")
        << kAusente << kAusente << kAusente << "casa/.local/share/quilora";
    // `variavel` is not kAusente here, so QUILORA_DADOS really is put in the environment, and the
    // platform's folder is still expected.
    QTest::newRow("QUILORA_DADOS vazia: pasta da plataforma em HOME")
        << kAusente << "" << kAusente << "casa/.local/share/quilora";
    QTest::newRow("nada configurado: pasta da plataforma em XDG_DATA_HOME")
        << kAusente << kAusente << "<raiz>/xdg"
        << "xdg/quilora";
}

// Two starts from two working directories: the first creates the database in the data folder,
// the second finds the pairing stored in between there. No other database appears anywhere, and
// the working directories stay empty.
void TstStartup::mesmoBancoDeQualquerPastaDeTrabalho() {
    // The names and types must match the columns added in the _data slot.
    QFETCH(QString, ini);
    QFETCH(QString, variavel);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, pastaDados);
    Maquina maquina;
    QVERIFY(maquina.isValid());
    // Comes before the quilora.ini is written, because it creates the "bin" folder.
    QVERIFY(maquina.instalarEmBin());
    if (ini != kAusente) {
        QFile arquivo(maquina.caminho(QStringLiteral("bin/quilora.ini")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        // The file is flushed and closed when `arquivo` leaves this block, before the program
        // reads it.
        arquivo.write("[deployment]\ndados=" + maquina.expandir(ini).toUtf8() + "\n");
    }
    if (variavel != kAusente) {
        maquina.definir(QStringLiteral("QUILORA_DADOS"), maquina.expandir(variavel));
    }
    if (xdgDataHome != kAusente) {
        maquina.definir(QStringLiteral("XDG_DATA_HOME"), maquina.expandir(xdgDataHome));
    }
    // Relative to the machine's folder, the form bancos() returns.
    const QString banco = pastaDados + QStringLiteral("/databases/quilora.db");

    const auto primeira = maquina.iniciar(QStringLiteral("trabalho1"));
    QCOMPARE(primeira.codigo, 0);
    QVERIFY2(primeira.saida.contains(QStringLiteral("rss_kb=")), qPrintable(primeira.erros));
    QCOMPARE(maquina.bancos(), QStringList{banco});
    {
        Banco db(maquina.caminho(banco));
        // The 13 values are matched by position to the columns of vinculacao, whose order the
        // first test fixes. The final 0 is servidor_local. The block closes the connection before
        // the second start.
        db.exec("INSERT INTO vinculacao VALUES ('v', '2024-01-01T00:00:00.000', NULL, NULL, "
                "'11222333000181', 'Restaurante', NULL, NULL, 3, NULL, '7', 3, 0);");
    }

    const auto segunda = maquina.iniciar(QStringLiteral("trabalho2"));
    QCOMPARE(segunda.codigo, 0);
    QVERIFY2(segunda.saida.contains(QStringLiteral("rss_kb=")), qPrintable(segunda.erros));
    QCOMPARE(maquina.bancos(), QStringList{banco});
    Banco db(maquina.caminho(banco));
    // Exactly one row: the second start must neither lose the pairing nor add another.
    QCOMPARE(db.coluna(QStringLiteral("SELECT cpf_cnpj FROM vinculacao")),
             QStringList{QStringLiteral("11222333000181")});
    QCOMPARE(maquina.conteudo(QStringLiteral("trabalho1")), QStringList());
    QCOMPARE(maquina.conteudo(QStringLiteral("trabalho2")), QStringList());
}

void TstStartup::semBancoUtilizavelNaoHaInterface_data() {
    QTest::addColumn<QString>("obstaculo");
    QTest::addColumn<QString>("erro");
    // A plain file of garbage where something of the data folder must be (QUILORA_DADOS is
    // "<raiz>/dados"), and what the console must say.
    QTest::newRow("banco ilegivel")
        << "dados/databases/quilora.db" << QStringLiteral("file is not a database");
    // With a file in place of the folder itself, nothing can be created below it. The expected
    // message names the full path, so it carries the marker that expandir() replaces.
    QTest::newRow("pasta de dados e um arquivo")
        << "dados"
        << QStringLiteral("Não foi possível criar a pasta de dados do Quilora em "
                          "\"<raiz>/dados\": verifique as permissões ou defina outra pasta em "
                          "\"dados\" no quilora.ini ou na variável de ambiente QUILORA_DADOS.");
}

void TstStartup::semBancoUtilizavelNaoHaInterface() {
    QFETCH(QString, obstaculo);
    QFETCH(QString, erro);
    Maquina maquina;
    QVERIFY(maquina.isValid());
    maquina.definir(QStringLiteral("QUILORA_DADOS"), maquina.caminho(QStringLiteral("dados")));
    const QString caminho = maquina.caminho(obstaculo);
    // Creates "dados/databases" for the first row. For the second the parent is the machine's
    // folder, which already exists, and mkpath succeeds on that too.
    QVERIFY(QDir().mkpath(QFileInfo(caminho).path()));
    QFile lixo(caminho);
    QVERIFY(lixo.open(QIODevice::WriteOnly));
    // The content must not be empty: SQLite takes an empty file for a new database, but rejects
    // 4096 bytes that lack its header.
    lixo.write(QByteArray(4096, 'x'));
    // Closed by hand because `lixo` lives until the end of the test, and its bytes must be on disk
    // before the program starts.
    lixo.close();

    const auto r = maquina.iniciar();
    // Exactly 1, so neither a timeout (-1) nor a crash (-2) passes as an orderly refusal.
    QCOMPARE(r.codigo, 1);
    QVERIFY2(!r.saida.contains(QStringLiteral("rss_kb=")), "the screen must not be shown");
    // The error is written to the console: the reason, then the stack trace.
    QVERIFY2(r.erros.contains(maquina.expandir(erro)), qPrintable(r.erros));
}

// The test itself needs no display, just a QCoreApplication; the offscreen platform is for the
// program it starts.
QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
