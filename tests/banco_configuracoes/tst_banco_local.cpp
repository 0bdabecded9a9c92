/*
 * Exercises the SQLite layer of the station end to end: creating the local file, upgrading older
 * ones, rolling back failures, transactions, error texts, durability and the text form of dates. A
 * database test first makes a temporary data folder, puts a file there in a chosen state if it
 * needs one, then starts a statement recorder, opens through the code under test, and compares
 * schema, rows and recorded SQL with what is expected. That order matters, because the recorder
 * must miss the preparation and catch the opening. The shared connection lives for the whole
 * process, so a test that wants the file read afresh closes it first. Expected layouts are spelled
 * out by hand, so a change to the schema has to be repeated here.
 */
#include "database/data_hora_texto.h"
#include "database/esquema_banco.h"
#include "records/balanca_config/balanca_config_service.h"
#include "senha/senha_local.h"
#include "support/banco_teste.h"
#include "utils/erro_sistema.h"
#include "vendas/diario_vendas.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// table_info of a table, one "name|type|notnull|default|pk" line per column, in order.
QStringList colunasDaTabela(DatabaseExecutor &db, const QString &tabela) {
    QStringList linhas;
    const auto info = db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(tabela));
    for (const auto &coluna : info) {
        // SQLite reports the default as SQL text, and as NULL when the column has none. The
        // printed word NULL therefore means "no default": numero_colunas gives
        // numero_colunas|INTEGER|1|32|0, nome_impressora gives nome_impressora|TEXT|1|NULL|0.
        const QVariant padrao = coluna.value(QStringLiteral("dflt_value"));
        linhas << QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(coluna.value(QStringLiteral("name")).toString(),
                           coluna.value(QStringLiteral("type")).toString(),
                           coluna.value(QStringLiteral("notnull")).toString(),
                           padrao.isValid() ? padrao.toString() : QStringLiteral("NULL"),
                           coluna.value(QStringLiteral("pk")).toString());
    }
    return linhas;
}

// Lists the tables by their place in the schema, which in a new file is the order of creation, so
// callers can compare whole lists. The type filter leaves out the indexes that SQLite makes by
// itself for the TEXT primary keys.
QStringList tabelas(DatabaseExecutor &db) {
    QStringList nomes;
    const auto linhas = db.rawQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    for (const auto &linha : linhas) {
        nomes << linha.value(QStringLiteral("name")).toString();
    }
    return nomes;
}

// The four columns that open each of the tables checked here. For vinculacao the first line
// becomes id_vinculacao|TEXT|1|NULL|1, where the last 1 marks the first column of the primary key.
// Callers append their own columns behind these, so the order of the result is the order in the
// table.
const QStringList colunasBase(const QString &tabela) {
    return {QStringLiteral("id_%1|TEXT|1|NULL|1").arg(tabela),
            QStringLiteral("data_hora_criado|TEXT|1|NULL|0"),
            QStringLiteral("data_hora_deletado|TEXT|0|NULL|0"),
            QStringLiteral("data_hora_ultima_alteracao|TEXT|0|NULL|0")};
}

// ALTER TABLE ADD COLUMN can only append, so leitura_continua and estabilizacao stand last, in the
// order the upgrades add them. A new file has to use the same order, or the two layouts would
// differ. estabilizacao is NOT NULL and so needs its default: SQLite refuses to add such a column
// without one.
QStringList esperadoBalancaConfig() {
    return colunasBase(QStringLiteral("balanca_config")) +
           QStringList{QStringLiteral("modelo_balanca|INTEGER|0|NULL|0"),
                       QStringLiteral("porta|TEXT|0|NULL|0"),
                       QStringLiteral("baud_rate|INTEGER|0|NULL|0"),
                       QStringLiteral("bits|INTEGER|0|NULL|0"),
                       QStringLiteral("parity|INTEGER|0|NULL|0"),
                       QStringLiteral("stop_bits|INTEGER|0|NULL|0"),
                       QStringLiteral("sleep|INTEGER|0|NULL|0"),
                       QStringLiteral("tempo_limite|INTEGER|0|NULL|0"),
                       QStringLiteral("tara|REAL|0|NULL|0"),
                       QStringLiteral("leitura_continua|INTEGER|0|0|0"),
                       QStringLiteral("estabilizacao|INTEGER|1|0|0")};
}

// servidor_local comes last because files of versions 1 and 2 get it through ALTER TABLE, which
// puts it at the end.
QStringList esperadoVinculacao() {
    return colunasBase(QStringLiteral("vinculacao")) +
           QStringList{QStringLiteral("cpf_cnpj|TEXT|1|NULL|0"),
                       QStringLiteral("nome_empresa|TEXT|1|NULL|0"),
                       QStringLiteral("host|TEXT|0|NULL|0"),
                       QStringLiteral("porta|TEXT|0|NULL|0"),
                       QStringLiteral("aplicativo|INTEGER|1|NULL|0"),
                       QStringLiteral("detalhes|TEXT|0|NULL|0"),
                       QStringLiteral("id_vinculacao_aplicativo|TEXT|1|NULL|0"),
                       QStringLiteral("id_cliente|INTEGER|1|NULL|0"),
                       QStringLiteral("servidor_local|INTEGER|1|0|0")};
}

// acentuacao and consultar_status close the list for the same reason: they are the two columns
// that sqlImpressoraV3 lacks and the upgrade appends.
QStringList esperadoImpressoraConfig() {
    return colunasBase(QStringLiteral("impressora_config")) +
           QStringList{QStringLiteral("tipo_comunicacao_impressora|INTEGER|1|NULL|0"),
                       QStringLiteral("nome_impressora|TEXT|1|NULL|0"),
                       QStringLiteral("serial_impressora|TEXT|0|NULL|0"),
                       QStringLiteral("porta_comunicacao|TEXT|0|NULL|0"),
                       QStringLiteral("ip_comunicacao|TEXT|0|NULL|0"),
                       QStringLiteral("numero_colunas|INTEGER|1|32|0"),
                       QStringLiteral("tamanho_bobina_impressora|INTEGER|1|NULL|0"),
                       QStringLiteral("imprimir_codigo_barras|INTEGER|1|0|0"),
                       QStringLiteral("impressora_habilitada|INTEGER|1|0|0"),
                       QStringLiteral("configuracao|INTEGER|1|0|0"),
                       QStringLiteral("aumentar_fonte_impressao|INTEGER|1|0|0"),
                       QStringLiteral("is_elgin_mini_pdv|INTEGER|1|0|0"),
                       QStringLiteral("acentuacao|INTEGER|1|0|0"),
                       QStringLiteral("consultar_status|INTEGER|1|0|0")};
}

// This table has the same layout in each version built here, so only the new-file test compares
// it.
QStringList esperadoComandasConfig() {
    return colunasBase(QStringLiteral("comandas_config")) +
           QStringList{QStringLiteral("enviar_atendimento|INTEGER|1|0|0"),
                       QStringLiteral("tipo|INTEGER|1|NULL|0"),
                       QStringLiteral("item_comanda|TEXT|0|NULL|0")};
}

// The old layouts are kept as literals, independent of EsquemaBanco, so that they stay as they
// were when the current schema changes. The version 2 text is made from this one by cutting its
// last character and adding a column, so this string must end in exactly one closing parenthesis.
// It must also stay above that one, since constants in a file are initialised from top to bottom.
const QString sqlBalancaV1 = QStringLiteral(
    "CREATE TABLE balanca_config (id_balanca_config TEXT PRIMARY KEY NOT NULL, data_hora_criado "
    "TEXT NOT NULL, data_hora_deletado TEXT, data_hora_ultima_alteracao TEXT, modelo_balanca "
    "INTEGER, porta TEXT, baud_rate INTEGER, bits INTEGER, parity INTEGER, stop_bits INTEGER, "
    "sleep INTEGER, tempo_limite INTEGER, tara REAL)");
// The scale table from version 2 to 6.
const QString sqlBalancaV2 =
    sqlBalancaV1.chopped(1) + QStringLiteral(", leitura_continua INTEGER DEFAULT 0)");
// Layout of versions 1 and 2, still without servidor_local.
const QString sqlVinculacaoV1 = QStringLiteral(
    "CREATE TABLE vinculacao (id_vinculacao TEXT PRIMARY KEY NOT NULL, data_hora_criado TEXT NOT "
    "NULL, data_hora_deletado TEXT, data_hora_ultima_alteracao TEXT, cpf_cnpj TEXT NOT NULL, "
    "nome_empresa TEXT NOT NULL, host TEXT, porta TEXT, aplicativo INTEGER NOT NULL, detalhes "
    "TEXT, id_vinculacao_aplicativo TEXT NOT NULL, id_cliente INTEGER NOT NULL)");

// Used for the files below version 5. It has 16 columns, and the current table has 18.
const QString sqlImpressoraV3 = QStringLiteral(
    "CREATE TABLE impressora_config (id_impressora_config TEXT PRIMARY KEY NOT NULL, "
    "data_hora_criado TEXT NOT NULL, data_hora_deletado TEXT, data_hora_ultima_alteracao TEXT, "
    "tipo_comunicacao_impressora INTEGER NOT NULL, nome_impressora TEXT NOT NULL, "
    "serial_impressora TEXT, porta_comunicacao TEXT, ip_comunicacao TEXT, numero_colunas INTEGER "
    "NOT NULL DEFAULT 32, tamanho_bobina_impressora INTEGER NOT NULL, imprimir_codigo_barras "
    "INTEGER NOT NULL DEFAULT 0, impressora_habilitada INTEGER NOT NULL DEFAULT 0, configuracao "
    "INTEGER NOT NULL DEFAULT 0, aumentar_fonte_impressao INTEGER NOT NULL DEFAULT 0, "
    "is_elgin_mini_pdv INTEGER NOT NULL DEFAULT 0)");

// Builds databases/quilora.db as an older version of the program left it, with some rows.
void criarArquivoAntigo(int versao) {
    // SQLite creates a missing file but not a missing folder. A failed QVERIFY returns only from
    // this helper, so the caller has to ask whether the test has already failed before it goes on.
    // The temporary data folder must be in place before the call, since the path comes from
    // BancoLocal.
    QVERIFY(QDir().mkpath(BancoLocal::diretorioBancos()));
    auto db = Database::abrir(BancoLocal::caminhoBanco());
    if (versao == 1) {
        db->execute(sqlBalancaV1);
        db->execute(QStringLiteral(
            "INSERT INTO balanca_config VALUES ('b1', '2023-01-02T03:04:05.678', NULL, NULL, 4, "
            "'COM3', 9600, 8, 0, 1, 100, 3000, 0.25)"));
    } else {
        // leitura_continua is stored as 1, not as its default 0, so the test can tell a kept value
        // from one that the upgrade filled in.
        db->execute(sqlBalancaV2);
        db->execute(QStringLiteral(
            "INSERT INTO balanca_config VALUES ('b1', '2023-01-02T03:04:05.678', NULL, NULL, 4, "
            "'COM3', 9600, 8, 0, 1, 100, 3000, 0.25, 1)"));
    }
    // From version 3 on the current definition is used, with servidor_local already in it. The
    // inserts below name their columns, so one statement fits both layouts and leaves
    // servidor_local at its default 0 where it exists.
    db->execute(versao < 3 ? sqlVinculacaoV1 : EsquemaBanco::criarVinculacao());
    // Two rows with aplicativo 1 and two without, so the test sees both that the upgrade marks the
    // right rows and that it leaves the others alone.
    for (int aplicativo : {0, 1, 2, 1}) {
        // The count is taken while the arguments are built, before the row goes in, so the ids run
        // v0, v1, v2, v3.
        db->execute(
            QStringLiteral("INSERT INTO vinculacao (id_vinculacao, data_hora_criado, "
                           "data_hora_deletado, data_hora_ultima_alteracao, cpf_cnpj, "
                           "nome_empresa, host, porta, aplicativo, detalhes, "
                           "id_vinculacao_aplicativo, id_cliente) VALUES (?, "
                           "'2023-01-02T03:04:05.678', NULL, NULL, '123', 'Empresa', 'h', "
                           "'5432', ?, NULL, 'v', 7)"),
            {QStringLiteral("v%1").arg(db->rawQuery(QStringLiteral("SELECT count(*) AS n FROM "
                                                                   "vinculacao"))
                                           .first()
                                           .value(QStringLiteral("n"))
                                           .toInt()),
             aplicativo});
    }
    // From version 5 on the printer has its accents and status question, stored as 0.
    db->execute(versao < 5 ? sqlImpressoraV3 : EsquemaBanco::criarImpressoraConfig());
    // This insert names no columns, so the number of values must match the table exactly: 16 below
    // version 5, and 18 from then on through the two extra zeros put in place of the marker.
    db->execute(QStringLiteral(
                    "INSERT INTO impressora_config VALUES ('i1', '2023-01-02T03:04:05.678', NULL, "
                    "NULL, 1, 'Caixa', NULL, NULL, '10.0.0.9:9100', 48, 1, 0, 1, 0, 0, 0%1)")
                    .arg(versao < 5 ? QString() : QStringLiteral(", 0, 0")));
    db->execute(EsquemaBanco::criarComandasConfig());
    // A file below version 4 lacks the password table and one below version 6 lacks the sales
    // journal. The upgrade is expected to create what is absent, so a version 3 file gains two
    // tables and a version 6 file gains none.
    if (versao >= 4) {
        db->execute(SenhaLocal::criarTabela());
    }
    if (versao >= 6) {
        db->execute(DiarioVendas::criarTabela());
    }
    // The number in the file's header is what the opening code reads to choose its steps, so it
    // has to agree with the tables made above.
    db->execute(QStringLiteral("PRAGMA user_version = %1").arg(versao));
    // Closed here so that the open under test starts from the file alone, with no second
    // connection in the way of its ALTER and VACUUM.
    db->fechar();
}

} // namespace

// QtTest runs initTestCase first and then each private slot as a test. A slot ending in _data
// fills the table of rows for the slot of the same name, which runs once for each row. Database
// tests make their own temporary folder, so files don't pass from one to the next.
class TstBancoLocal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void arquivoNovoTemVersaoAtualEAsSeisTabelas();
    void conexaoUnicaPorProcessoECriacaoUmaVez();
    void migraArquivoAntigo_data();
    void migraArquivoAntigo();
    void abreSemMudancasVersaoAtualOuMaisNova_data();
    void abreSemMudancasVersaoAtualOuMaisNova();
    void falhaNaCriacaoOuMigracaoMantemVersaoAntiga_data();
    void falhaNaCriacaoOuMigracaoMantemVersaoAntiga();

    void argumentosSaoDadosNuncaSql();
    void transacaoDesfazNoErroERecusaComandosForaDela();
    void errosDoSqliteTrazemAMensagem();
    void discoCheioEmPortugues();
    void comandoRepetidoVeOArquivoComoEle();
    void duravelEAtomicoMesmoMortoNoMeio();
    void txidDoWorkerVaiParaOArquivoDeAgora();

    void dataHoraEscritaComMilissegundos();
    void dataHoraLida_data();
    void dataHoraLida();
    void dataHoraInvalidaFalha_data();
    void dataHoraInvalidaFalha();
};

void TstBancoLocal::initTestCase() {
    // A zone away from UTC, so reading a text with a zone really converts it.
    qputenv("TZ", "America/Sao_Paulo");
    // Makes the C library take up the new zone at once, before a test converts a time. The
    // expected values rely on it: in May 2024 this zone is three hours behind UTC, so 16:45 UTC
    // reads as 13:45.
    tzset();
}

// A missing file must come out at the current version with the full schema in one step. The folder
// databases is not made here either, so the opening has to create it.
void TstBancoLocal::arquivoNovoTemVersaoAtualEAsSeisTabelas() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    // Started before the first open, or the CREATE statements would go by unrecorded.
    GravadorSql gravador;

    auto db = BancoLocal().getDb();

    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/databases/quilora.db")));
    // The connection must report the absolute path, which other tests hand on to a second
    // connection, a thread or a child process.
    QCOMPARE(db->caminho(),
             QFileInfo(dir.path() + QStringLiteral("/databases/quilora.db")).absoluteFilePath());
    QCOMPARE(lerVersao(*db), BancoLocal::versaoBanco);
    // Compares names and order together, so a table created too early or too late fails as well.
    QCOMPARE(tabelas(*db),
             (QStringList{QStringLiteral("balanca_config"), QStringLiteral("vinculacao"),
                          QStringLiteral("impressora_config"), QStringLiteral("comandas_config"),
                          QStringLiteral("senha_local"), QStringLiteral("venda_pendente")}));
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("balanca_config")), esperadoBalancaConfig());
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("vinculacao")), esperadoVinculacao());
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("impressora_config")), esperadoImpressoraConfig());
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("comandas_config")), esperadoComandasConfig());
    // One CREATE for each table and no ALTER: a new file gets the final layout directly instead of
    // walking through the upgrade steps. There is nothing to compact yet, hence no VACUUM.
    QCOMPARE(gravador.contar(QStringLiteral("CREATE TABLE")), 6);
    QCOMPARE(gravador.contar(QStringLiteral("ALTER")), 0);
    QCOMPARE(gravador.contar(QStringLiteral("VACUUM")), 0);

    // Defaults of the columns that the upgrade adds to older files.
    db->execute(QStringLiteral("INSERT INTO balanca_config (id_balanca_config, data_hora_criado) "
                               "VALUES ('b', 'x')"));
    // Leaves out servidor_local, and the scale row above leaves out both of its late columns, so
    // the reads below see what SQLite fills in by itself.
    db->execute(QStringLiteral(
        "INSERT INTO vinculacao (id_vinculacao, data_hora_criado, cpf_cnpj, nome_empresa, "
        "aplicativo, id_vinculacao_aplicativo, id_cliente) VALUES ('v', 'x', '1', 'E', 1, 'a', "
        "1)"));
    // The column may hold NULL by its definition, so reading 0 shows that the default was really
    // applied. Integers come back as 64-bit values, which is why the expected value is a
    // qlonglong.
    QCOMPARE(db->rawQuery(QStringLiteral("SELECT leitura_continua FROM balanca_config"))
                 .first()
                 .value(QStringLiteral("leitura_continua")),
             QVariant(qlonglong(0)));
    QCOMPARE(db->rawQuery(QStringLiteral("SELECT estabilizacao FROM balanca_config"))
                 .first()
                 .value(QStringLiteral("estabilizacao")),
             QVariant(qlonglong(0)));
    QCOMPARE(db->rawQuery(QStringLiteral("SELECT servidor_local FROM vinculacao"))
                 .first()
                 .value(QStringLiteral("servidor_local")),
             QVariant(qlonglong(0)));
}

// Separate BancoLocal objects must hand out one and the same connection for as long as it is open.
void TstBancoLocal::conexaoUnicaPorProcessoECriacaoUmaVez() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    GravadorSql gravador;

    auto primeira = BancoLocal().getDb();
    auto segunda = BancoLocal().getDb();
    QCOMPARE(primeira.get(), segunda.get());
    QCOMPARE(gravador.contar(QStringLiteral("CREATE TABLE")), 6);

    // Closing every shared connection (test hook) makes the next open read the file again,
    // without creating anything twice.
    BancoLocal::fecharConexoes();
    // The test still holds its pointer, so the object lives on with its handle closed. A late user
    // gets a DatabaseException rather than a use of a dead handle.
    QVERIFY(!primeira->isOpen());
    QVERIFY_THROWS_EXCEPTION(DatabaseException, primeira->rawQuery(QStringLiteral("SELECT 1")));
    auto terceira = BancoLocal().getDb();
    QVERIFY(terceira->isOpen());
    // The recorder was not cleared in between, so this is the total of both opens: six from the
    // first and none from the second.
    QCOMPARE(gravador.contar(QStringLiteral("CREATE TABLE")), 6);
    QCOMPARE(tabelas(*terceira).size(), 6);
}

// Each row gives the version of the old file, the number of ALTER statements expected for the
// scale, link and printer tables, the number of tables created, and the value of leitura_continua
// afterwards. Version 1 lacks two scale columns, one link column, two printer columns and two
// tables, hence 2, 1, 2, 2, and its leitura_continua ends at the default 0.
void TstBancoLocal::migraArquivoAntigo_data() {
    QTest::addColumn<int>("versao");
    QTest::addColumn<int>("altersBalanca");
    QTest::addColumn<int>("altersVinculacao");
    QTest::addColumn<int>("altersImpressora");
    QTest::addColumn<int>("tabelasNovas");
    QTest::addColumn<qlonglong>("leituraContinua");
    // Every file gains the stabilisation rule of the scale, "Rápida".
    QTest::newRow("versao 1") << 1 << 2 << 1 << 2 << 2 << qlonglong(0);
    // The scale table already has leitura_continua, stored as 1, so only estabilizacao is added
    // and the 1 must survive.
    QTest::newRow("versao 2") << 2 << 1 << 1 << 2 << 2 << qlonglong(1);
    // servidor_local is already there from version 3 on, so the link table needs no ALTER.
    QTest::newRow("versao 3") << 3 << 1 << 0 << 2 << 2 << qlonglong(1);
    // Only estabilizacao is lacking: the printer columns and both late tables are already in the
    // file.
    QTest::newRow("versao 6") << 6 << 1 << 0 << 0 << 0 << qlonglong(1);
}

// Builds an old file, opens it once, and checks three things in turn: which statements ran, that
// the layout equals that of a new file, and that the stored rows kept their values.
void TstBancoLocal::migraArquivoAntigo() {
    QFETCH(int, versao);
    QFETCH(int, altersBalanca);
    QFETCH(int, altersVinculacao);
    QFETCH(int, altersImpressora);
    QFETCH(int, tabelasNovas);
    QFETCH(qlonglong, leituraContinua);

    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    criarArquivoAntigo(versao);
    // The QVERIFY inside the helper leaves only the helper. Without this check the test would go
    // on with a file that is half built or not there.
    if (QTest::currentTestFailed()) {
        return;
    }
    // Started after the old file is finished, so the helper's own CREATE statements don't enter
    // the counts.
    GravadorSql gravador;

    auto db = BancoLocal().getDb();

    QCOMPARE(lerVersao(*db), BancoLocal::versaoBanco);
    // Counts are kept per table, so a step that runs twice, or runs on a file that already has the
    // column, shows up at the table concerned.
    QCOMPARE(gravador.contar(QStringLiteral("ALTER TABLE balanca_config")), altersBalanca);
    QCOMPARE(gravador.contar(QStringLiteral("ALTER TABLE vinculacao")), altersVinculacao);
    QCOMPARE(gravador.contar(QStringLiteral("ALTER TABLE impressora_config")), altersImpressora);
    QCOMPARE(gravador.contar(QStringLiteral("ALTER TABLE balanca_config ADD COLUMN estabilizacao")),
             1);
    // Only the password hash's and the sales journal's tables are new.
    QCOMPARE(gravador.contar(QStringLiteral("CREATE")), tabelasNovas);
    // The rows above use either 2 or 0 new tables, so half of it is one of each or none. A row
    // with a single new table, such as a version 5 file, would need its own expectation for each
    // table, since 1 / 2 is 0.
    QCOMPARE(gravador.contar(QStringLiteral("CREATE TABLE senha_local")), tabelasNovas / 2);
    QCOMPARE(gravador.contar(QStringLiteral("CREATE TABLE venda_pendente")), tabelasNovas / 2);
    // One compaction for the whole upgrade, however many versions it crosses. The position check
    // that follows searches for the exact text with its semicolon; if that were absent the index
    // would be -1 and the check would fail.
    QCOMPARE(gravador.contar(QStringLiteral("VACUUM")), 1);
    // VACUUM cannot run inside a transaction: it comes after the commit.
    QVERIFY(gravador.comandos().lastIndexOf(QStringLiteral("VACUUM;")) >
            gravador.comandos().lastIndexOf(QStringLiteral("COMMIT")));

    // The upgraded tables are exactly the ones a new file gets.
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("balanca_config")), esperadoBalancaConfig());
    // The comparison covers column order too, which holds only because the added columns stand
    // last in a new file as well.
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("vinculacao")), esperadoVinculacao());
    QVERIFY(tabelas(*db).contains(QStringLiteral("senha_local")));
    QCOMPARE(colunasDaTabela(*db, QStringLiteral("impressora_config")), esperadoImpressoraConfig());
    // A stored printer keeps printing as it did: accents folded, no status question.
    const auto impressora = db->rawQuery(QStringLiteral("SELECT * FROM impressora_config"));
    QCOMPARE(impressora.size(), 1);
    // A value written before the upgrade, to show that the row itself was kept and not replaced by
    // defaults.
    QCOMPARE(impressora.first().value(QStringLiteral("ip_comunicacao")).toString(),
             QStringLiteral("10.0.0.9:9100"));
    QCOMPARE(impressora.first().value(QStringLiteral("acentuacao")), QVariant(qlonglong(0)));
    QCOMPARE(impressora.first().value(QStringLiteral("consultar_status")), QVariant(qlonglong(0)));

    // Ordered by id so that a failure can be traced to its row; the checks themselves depend only
    // on the aplicativo of each one.
    const auto vinculacoes = db->rawQuery(QStringLiteral(
        "SELECT id_vinculacao, aplicativo, servidor_local, nome_empresa FROM vinculacao ORDER BY "
        "id_vinculacao"));
    QCOMPARE(vinculacoes.size(), 4);
    for (const auto &linha : vinculacoes) {
        // A version-3 file already had the column, filled by the program of its time.
        const bool trama = versao < 3 && linha.value(QStringLiteral("aplicativo")).toInt() == 1;
        // In a file of version 1 or 2 the rows v1 and v3 have aplicativo 1 and must end with
        // servidor_local 1, while v0 and v2 stay at 0. In a version 3 or 6 file all four keep the
        // 0 they were stored with, because the upgrade must not overwrite a column that was
        // already there.
        QCOMPARE(linha.value(QStringLiteral("servidor_local")).toInt(), trama ? 1 : 0);
        QCOMPARE(linha.value(QStringLiteral("nome_empresa")).toString(), QStringLiteral("Empresa"));
    }
    const auto balanca = db->rawQuery(QStringLiteral("SELECT * FROM balanca_config"));
    QCOMPARE(balanca.size(), 1);
    QCOMPARE(balanca.first().value(QStringLiteral("porta")).toString(), QStringLiteral("COM3"));
    QCOMPARE(balanca.first().value(QStringLiteral("tara")).toDouble(), 0.25);
    // 0 for a version 1 file, where the column is new, and the stored 1 for the others.
    QCOMPARE(balanca.first().value(QStringLiteral("leitura_continua")), QVariant(leituraContinua));
    QCOMPARE(balanca.first().value(QStringLiteral("estabilizacao")), QVariant(qlonglong(0)));
    // Reads the same row through the service that the program uses, so the raw 0 is also shown to
    // arrive as a proper enum value and the entity to load from an upgraded table.
    const std::optional<BalancaConfigEntity> lida = BalancaConfigService().getFirst();
    QVERIFY(lida.has_value());
    QCOMPARE(lida->balancaConfig.estabilizacao, EnumEstabilizacao::rapida);
    QCOMPARE(lida->balancaConfig.porta, std::optional<QString>(QStringLiteral("COM3")));

    // Another helper later in the same process neither migrates nor compacts again.
    gravador.limpar();
    // The recorder stays empty, so this call doesn't even read the version again: it only hands
    // back the open connection.
    QCOMPARE(BancoLocal().getDb().get(), db.get());
    QVERIFY(gravador.comandos().isEmpty());
}

// Stays tied to the constant, so the rows move along by themselves when the version is raised.
void TstBancoLocal::abreSemMudancasVersaoAtualOuMaisNova_data() {
    QTest::addColumn<int>("versao");
    QTest::newRow("versao atual") << BancoLocal::versaoBanco;
    QTest::newRow("versao de um programa mais novo") << BancoLocal::versaoBanco + 1;
}

// A file already at the current version, or past it, has to be opened as it stands. The newer
// number matters when an older program meets a file that a later one has upgraded.
void TstBancoLocal::abreSemMudancasVersaoAtualOuMaisNova() {
    QFETCH(int, versao);
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    {
        // Lets the program build a complete file and then only changes its version number. The
        // shared connection is closed afterwards, or the open under test would return it without
        // looking at the file.
        auto db = BancoLocal().getDb();
        db->execute(QStringLiteral("PRAGMA user_version = %1").arg(versao));
        BancoLocal::fecharConexoes();
    }
    GravadorSql gravador;

    auto db = BancoLocal().getDb();

    // Only the version is read: no creation, no upgrade, no downgrade, no VACUUM.
    QCOMPARE(gravador.comandos(), QStringList{QStringLiteral("PRAGMA user_version")});
    // Read after the exact list of statements was compared, because these queries run on the
    // connection being recorded. The number must be unchanged: a newer file is not marked down to
    // this program's version.
    QCOMPARE(lerVersao(*db), versao);
    QCOMPARE(tabelas(*db).size(), 6);
}

// Each row gives a starting version and the part of SQLite's message that proves the failure
// happened at the intended statement and not somewhere earlier.
void TstBancoLocal::falhaNaCriacaoOuMigracaoMantemVersaoAntiga_data() {
    QTest::addColumn<int>("versao");
    QTest::addColumn<QString>("erroEsperado");
    // A table in the way of the creation step.
    QTest::newRow("criacao") << 0 << QStringLiteral("already exists");
    // A version-1 file without its vinculacao table.
    QTest::newRow("migracao") << 1 << QStringLiteral("no such table: vinculacao");
}

// A failing creation or upgrade must reach the caller as an exception and leave the file as it
// was, so that a later open can try again from the same version.
void TstBancoLocal::falhaNaCriacaoOuMigracaoMantemVersaoAntiga() {
    QFETCH(int, versao);
    QFETCH(QString, erroEsperado);
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(BancoLocal::diretorioBancos()));
    {
        auto db = Database::abrir(BancoLocal::caminhoBanco());
        // Version 0 is what a new SQLite file carries, so the first row goes down the creation
        // path. There balanca_config is created first and vinculacao then collides with this one,
        // which leaves a finished step to be undone. With version 1 the scale table is present but
        // the link table is not.
        db->execute(versao == 0 ? QStringLiteral("CREATE TABLE vinculacao (x)") : sqlBalancaV1);
        db->execute(QStringLiteral("PRAGMA user_version = %1").arg(versao));
    }
    GravadorSql gravador;

    try {
        BancoLocal().getDb();
        // Reached only if the open succeeded. The failure it reports is no DatabaseException, so
        // the catch below cannot swallow it.
        QFAIL("a abertura deveria falhar");
    } catch (const DatabaseException &e) {
        QVERIFY2(e.message().contains(erroEsperado), qPrintable(e.message()));
    }
    // Compaction belongs after a successful commit, so a failed attempt must not get that far.
    QCOMPARE(gravador.contar(QStringLiteral("VACUUM")), 0);

    // Opened directly, not through BancoLocal, which would start the same creation or upgrade
    // again and fail before anything could be inspected.
    auto db = Database::abrir(BancoLocal::caminhoBanco());
    QCOMPARE(lerVersao(*db), versao);
    // Nothing of the failed step stayed in the file.
    QCOMPARE(tabelas(*db).size(), 1);
    // The scale table could have been altered before the missing table was noticed. The new column
    // must then be gone again, or a second attempt would stop at a duplicate column.
    if (versao == 1) {
        QVERIFY(!colunasDaTabela(*db, QStringLiteral("balanca_config"))
                     .join(QLatin1Char(','))
                     .contains(QStringLiteral("leitura_continua")));
    }
}

// Values travel as bound arguments, so a text containing quotes and SQL is stored and found again
// character by character.
void TstBancoLocal::argumentosSaoDadosNuncaSql() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    auto db = BancoLocal().getDb();
    // Pasted into a statement, this would close the string and drop the table. The final count of
    // tables shows that it was treated as plain text.
    const QString texto = QStringLiteral("x'); DROP TABLE comandas_config; --");
    MapaColunas valores{{QStringLiteral("id_comandas_config"), texto},
                        {QStringLiteral("data_hora_criado"), QString()},
                        {QStringLiteral("tipo"), 1},
                        {QStringLiteral("item_comanda"), QVariant()},
                        {QStringLiteral("enviar_atendimento"), true}};
    // The map lists its columns in another order than the table, so the values must be matched to
    // their columns by name.
    db->insert(QStringLiteral("comandas_config"), valores);

    const auto linhas = db->rawQuery(
        QStringLiteral("SELECT * FROM comandas_config WHERE id_comandas_config = ?"), {texto});
    QCOMPARE(linhas.size(), 1);
    const MapaColunas &linha = linhas.first();
    // A null QString is still text (""), an invalid QVariant is NULL, a bool is 1.
    QCOMPARE(linha.value(QStringLiteral("data_hora_criado")), QVariant(QString()));
    QVERIFY(!linha.value(QStringLiteral("item_comanda")).isValid());
    QCOMPARE(linha.value(QStringLiteral("enviar_atendimento")), QVariant(qlonglong(1)));
    // SELECT * returns the order of the table, not that of the map given to insert, and includes
    // the two columns that were left out.
    QCOMPARE(linha.colunas(),
             (QStringList{QStringLiteral("id_comandas_config"), QStringLiteral("data_hora_criado"),
                          QStringLiteral("data_hora_deletado"),
                          QStringLiteral("data_hora_ultima_alteracao"),
                          QStringLiteral("enviar_atendimento"), QStringLiteral("tipo"),
                          QStringLiteral("item_comanda")}));
    QCOMPARE(tabelas(*db).size(), 6);
}

// Covers both ways out of a transaction: an exception in the function undoes its work and reaches
// the caller, and a normal return commits.
void TstBancoLocal::transacaoDesfazNoErroERecusaComandosForaDela() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    auto db = BancoLocal().getDb();
    const QString inserir = QStringLiteral("INSERT INTO comandas_config (id_comandas_config, "
                                           "data_hora_criado, tipo) VALUES (?, 'x', 0)");

    QVERIFY_THROWS_EXCEPTION(AppException, db->emTransacao([&](Transacao &transacao) {
        // This row is valid and goes in. It must disappear when the next statement, given to the
        // connection instead of the transaction, is refused.
        transacao.execute(inserir, {QStringLiteral("a")});
        // Statements on the plain connection would silently join the open transaction.
        db->execute(inserir, {QStringLiteral("b")});
    }));
    // Here SQLite itself raises the error, since the second row repeats the primary key. It must
    // likewise take the first row with it.
    QVERIFY_THROWS_EXCEPTION(AppException, db->emTransacao([&](Transacao &transacao) {
        transacao.execute(inserir, {QStringLiteral("a")});
        transacao.execute(inserir, {QStringLiteral("a")});
    }));
    // Checked after both failures: neither of them left its row "a" behind. The query also shows
    // that the connection is usable again after a rollback.
    QCOMPARE(db->rawQuery(QStringLiteral("SELECT * FROM comandas_config")).size(), 0);

    // The value returned by the function comes out of emTransacao, here the number of rows changed
    // by the UPDATE. The id "a" can be inserted now only because the two earlier attempts were
    // undone.
    const int n = db->emTransacao([&](Transacao &transacao) {
        transacao.execute(inserir, {QStringLiteral("a")});
        return transacao.rawUpdate(QStringLiteral("UPDATE comandas_config SET tipo = 1"));
    });
    QCOMPARE(n, 1);
    // After the commit the plain connection works again and sees the row.
    QCOMPARE(db->rawQuery(QStringLiteral("SELECT tipo FROM comandas_config"))
                 .first()
                 .value(QStringLiteral("tipo")),
             QVariant(qlonglong(1)));
}

// Callers tell errors apart by code and people read the message, so both have to survive the trip
// from SQLite to the exception.
void TstBancoLocal::errosDoSqliteTrazemAMensagem() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    auto db = BancoLocal().getDb();

    try {
        db->execute(QStringLiteral("INSERT INTO comandas_config (id_comandas_config, "
                                   "data_hora_criado, tipo) VALUES ('a', 'x', NULL)"));
        QFAIL("NOT NULL deveria falhar");
    } catch (const DatabaseException &e) {
        // codigo() carries the extended code, which names the kind of constraint.
        // SQLITE_CONSTRAINT_NOTNULL is 1299, that is 5 * 256 + 19, and its low byte 19 is the
        // general SQLITE_CONSTRAINT.
        QCOMPARE(e.codigo(), SQLITE_CONSTRAINT_NOTNULL);
        QVERIFY2(e.message().contains(
                     QStringLiteral("NOT NULL constraint failed: comandas_config.tipo")),
                 qPrintable(e.message()));
    }
    try {
        db->execute(QStringLiteral("SELECT * FROM nao_existe"));
        QFAIL("a tabela nao existe");
    } catch (const DatabaseException &e) {
        // SQLITE_ERROR is a catch-all, so only the message says that the table is missing.
        QCOMPARE(e.codigoPrimario(), SQLITE_ERROR);
        QVERIFY2(e.message().contains(QStringLiteral("no such table: nao_existe")),
                 qPrintable(e.message()));
    }
    // Wrong number of arguments, and two statements in one call, are refused.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db->execute(QStringLiteral("SELECT ?, ?"), {1}));
    // sqlite3_prepare compiles just the first statement and points to the rest. Without a refusal
    // the second one would be dropped silently and the caller would believe that it had run.
    QVERIFY_THROWS_EXCEPTION(DatabaseException,
                             db->execute(QStringLiteral("SELECT 1; DROP TABLE comandas_config")));
    QCOMPARE(tabelas(*db).size(), 6);
}

// The disk filling up (SQLite's own limit on the file's size plays it) is told in the station's
// words, with SQLite's text and the statement as the technical detail; nothing half-written.
void TstBancoLocal::discoCheioEmPortugues() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    auto db = BancoLocal().getDb();
    const qint64 paginas =
        db->rawQuery(QStringLiteral("PRAGMA page_count")).first().valores().first().toLongLong();
    // With the limit equal to the current size the file cannot grow by a single page. The limit
    // belongs to this connection and is not stored in the file.
    db->rawQuery(QStringLiteral("PRAGMA max_page_count = %1").arg(paginas));
    QStringList detalhes;
    // The callback keeps a reference to the local list, so it must be removed before that list
    // goes away.
    ErroSistema::definirRegistro(
        [&detalhes](const QString &, const QString &detalhe) { detalhes << detalhe; });
    // Runs on each way out, including a failed check that returns early. Being declared after the
    // list it is destroyed before it, so the callback is gone while the list still exists.
    const auto restaurar = qScopeGuard([] { ErroSistema::definirRegistro({}); });
    // 65,536 characters need 16 pages at SQLite's usual page size of 4096 bytes, more than the
    // spare room in pages the file already has.
    const QString grande(64 * 1024, QLatin1Char('x'));
    try {
        db->emTransacao([&](Transacao &t) {
            t.execute(QStringLiteral("INSERT INTO comandas_config (id_comandas_config, "
                                     "data_hora_criado, tipo, item_comanda) VALUES ('c', 'x', 1, "
                                     "?)"),
                      {grande});
        });
        QFAIL("a gravação deveria falhar com o disco cheio");
    } catch (const DatabaseException &e) {
        // The mask removes the extended part, so a more specific variant of the code would match
        // too.
        QCOMPARE(e.codigo() & 0xFF, SQLITE_FULL);
        QVERIFY2(e.message().startsWith(QStringLiteral("Disco cheio")), qPrintable(e.message()));
        // The SQL belongs in the technical record only, not in the text shown to the user.
        QVERIFY(!e.message().contains(QStringLiteral("INSERT")));
    }
    // Exactly one record for one failure: passing through the transaction on its way out must not
    // report it again.
    QCOMPARE(detalhes.size(), 1);
    QVERIFY2(detalhes.first().contains(QStringLiteral("full")) &&
                 detalhes.first().contains(QStringLiteral("INSERT")),
             qPrintable(detalhes.first()));
    // The row is gone after the rollback, and the connection still answers although the file
    // remains at its limit.
    QVERIFY(db->rawQuery(QStringLiteral("SELECT * FROM comandas_config")).isEmpty());
}

// The same statement run again and again (the settings read at every sale) always sees the file as
// it is now, never keeps it locked for another program, and takes new arguments each time.
void TstBancoLocal::comandoRepetidoVeOArquivoComoEle() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    // A file of its own with two independent connections, the second standing for another program.
    // The shared connection of BancoLocal would not do, since both sides would then be one.
    const QString arquivo = dir.path() + QStringLiteral("/repetido.db");
    auto db = Database::abrir(arquivo);
    auto outro = Database::abrir(arquivo);
    db->execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER)"));
    const QString inserir = QStringLiteral("INSERT INTO t (id, n) VALUES (?, ?)");
    const QString ler = QStringLiteral("SELECT * FROM t ORDER BY id");
    const QString lerUm = QStringLiteral("SELECT n FROM t WHERE id = ?");

    db->execute(inserir, {QStringLiteral("a"), 1});
    // First run of the read that is repeated below. A statement that was stepped but not reset
    // would keep a shared lock on the file, which is what the following write would run into.
    QCOMPARE(db->rawQuery(ler).size(), 1);
    // Another connection writes between two runs of the same read: no lock is left behind
    // (it would wait and fail), and the next run sees the new row.
    QElapsedTimer tempo;
    tempo.start();
    outro->execute(inserir, {QStringLiteral("b"), 2});
    // A lock left behind would make the writer wait for the whole of esperaBloqueioMs. Half of it
    // leaves room for a slow machine and still tells the two cases apart.
    QVERIFY2(tempo.elapsed() < Database::esperaBloqueioMs / 2,
             qPrintable(QString::number(tempo.elapsed())));
    QCOMPARE(db->rawQuery(ler).size(), 2);
    // A run refused for its arguments leaves no lock either.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db->execute(ler, {1}));
    // Adds 10 to both rows from the other connection, so "a" goes from 1 to 11 and "b" from 2 to
    // 12. The reads below would show the old numbers if results were kept between runs.
    outro->execute(QStringLiteral("UPDATE t SET n = n + 10"));

    // Each run takes its own arguments; one left out is refused, not taken from the last run.
    QCOMPARE(db->rawQuery(lerUm, {QStringLiteral("a")}).first().value(QStringLiteral("n")),
             QVariant(qlonglong(11)));
    QCOMPARE(db->rawQuery(lerUm, {QStringLiteral("b")}).first().value(QStringLiteral("n")),
             QVariant(qlonglong(12)));
    // Resetting an SQLite statement keeps its bound values, so without the refusal a reused one
    // would answer for "b" again.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db->rawQuery(lerUm));

    // A refused write, then the same statement with other arguments goes through.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db->execute(inserir, {QStringLiteral("a"), 3}));
    // Also shows that the constraint error just before left the statement ready to run again.
    db->execute(inserir, {QStringLiteral("c"), 3});
    QCOMPARE(db->rawQuery(ler).size(), 3);

    // The table changed by another connection: the same read brings the new column.
    outro->execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'"));
    // The column names must come from this run. Names remembered from the first one would still
    // list only id and n.
    const auto linhas = db->rawQuery(ler);
    QCOMPARE(linhas.size(), 3);
    QCOMPARE(linhas.first().colunas(),
             (QStringList{QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("extra")}));
    // Rows stored before the ALTER report the default of the new column.
    QCOMPARE(linhas.last().value(QStringLiteral("extra")), QVariant(QStringLiteral("x")));

    // Nothing in progress: the whole file can be rebuilt, and both connections close.
    db->execute(QStringLiteral("VACUUM"));
    // Needs an exclusive lock, so it succeeds only if the other connection has nothing open. The
    // read that worked a moment ago must then fail instead of answering from an earlier result.
    outro->execute(QStringLiteral("DROP TABLE t"));
    QVERIFY_THROWS_EXCEPTION(DatabaseException, db->rawQuery(ler));
    db->fechar();
    outro->fechar();
    QVERIFY(QFile::remove(arquivo));
}

// The transaction id is written from the local server's workers on a connection they keep
// between sales: it always lands in the file that is at the path now, whichever thread writes it.
void TstBancoLocal::txidDoWorkerVaiParaOArquivoDeAgora() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    // Writes a pending sale from the test's own thread, with just enough filled in to find it
    // again by its code.
    const auto venda = [](const QString &codigo) {
        VendaPendente v;
        v.atendimento.codigoPedido = codigo;
        v.atendimento.peso = 0.412;
        v.dataHora = QDateTime::currentDateTime();
        DiarioVendas::abrir(v);
    };
    // Looks the sale up again through the journal. A code that is not pending gives nullopt, so
    // the comparisons below fail for a lost sale as well as for a missing id.
    const auto txidNoArquivo = [](const QString &codigo) -> std::optional<qint64> {
        for (const VendaPendente &v : DiarioVendas::pendentes()) {
            if (v.codigo() == codigo) {
                return v.txid;
            }
        }
        return std::nullopt;
    };
    // Writes the id on a fresh thread and waits for it to end, so the calls don't overlap and the
    // captured references stay valid. The path is fetched before the thread starts. A null result
    // means success.
    const auto noWorker = [](const QString &codigo, qint64 txid) {
        const QString caminho = BancoLocal::caminhoBanco();
        std::exception_ptr erro;
        std::thread([&] {
            // An exception that left the thread function would end the process through
            // std::terminate, so it is carried back to the caller as a pointer.
            try {
                DiarioVendas::registrarTxid(caminho, codigo, txid);
            } catch (...) {
                erro = std::current_exception();
            }
        }).join();
        return erro;
    };

    venda(QStringLiteral("a"));
    QVERIFY(!noWorker(QStringLiteral("a"), 7));
    QCOMPARE(txidNoArquivo(QStringLiteral("a")), std::optional<qint64>(7));
    // Kept, on another thread: the next sale's id lands as well.
    venda(QStringLiteral("b"));
    QVERIFY(!noWorker(QStringLiteral("b"), 8));
    QCOMPARE(txidNoArquivo(QStringLiteral("b")), std::optional<qint64>(8));

    // The file replaced under the same name (a restored copy): the kept connection would write to
    // the old one, gone from the folder, and the new file's sale would never get its id.
    const QString caminho = BancoLocal::caminhoBanco();
    // Makes the next sale open the path anew. What the worker side has kept is a connection to the
    // old file, and the rename below doesn't detach it, since an open file stays the same file
    // under a new name.
    Database::fecharTodasCompartilhadas();
    QVERIFY(QFile::rename(caminho, caminho + QStringLiteral(".antigo")));
    // The path is empty at this point, so this creates a new file there, with only sale "c" in it.
    venda(QStringLiteral("c"));
    QVERIFY(!noWorker(QStringLiteral("c"), 9));
    QCOMPARE(txidNoArquivo(QStringLiteral("c")), std::optional<qint64>(9));

    // A file in its place without the journal's table: the write fails, so the sale is not
    // taken as journaled.
    Database::fecharTodasCompartilhadas();
    QVERIFY(QFile::remove(caminho));
    // The copy brings back a file with the current version number and sales "a" and "b". Only the
    // journal table is then taken out, so the version alone doesn't show that it is absent.
    QVERIFY(QFile::copy(caminho + QStringLiteral(".antigo"), caminho));
    {
        auto semTabela = Database::abrir(caminho);
        semTabela->execute(QStringLiteral("DROP TABLE venda_pendente"));
        semTabela->fechar();
    }
    // A non-null result is wanted here: the error has to reach the caller.
    QVERIFY(noWorker(QStringLiteral("c"), 10));
}

// The stored form has no zone and three digits of fraction, so texts of equal length sort in order
// of time.
void TstBancoLocal::dataHoraEscritaComMilissegundos() {
    const QDateTime momento(QDate(2024, 5, 17), QTime(13, 45, 2, 120));
    const QString texto = DataHoraTexto::escrever(momento);
    QCOMPARE(texto, QStringLiteral("2024-05-17T13:45:02.120"));
    // The way back must give the same moment, down to the millisecond.
    QCOMPARE(DataHoraTexto::ler(texto), std::optional<QDateTime>(momento));
    // A moment of another zone is written as local wall-clock time.
    const QDateTime utc(QDate(2024, 5, 17), QTime(16, 45, 2, 5), Qt::UTC);
    // 16:45:02 UTC is 13:45:02 in the test's zone, and 5 ms is padded to .005; written as .5 it
    // would read back as half a second.
    QCOMPARE(DataHoraTexto::escrever(utc), QStringLiteral("2024-05-17T13:45:02.005"));
    // An absent moment becomes an invalid QVariant, which the database layer stores as NULL.
    QVERIFY(!DataHoraTexto::paraColuna(std::nullopt).isValid());
}

// Each row pairs a column value with the local time it must give. An invalid QDateTime stands for
// "no value expected".
void TstBancoLocal::dataHoraLida_data() {
    QTest::addColumn<QVariant>("valor");
    QTest::addColumn<QDateTime>("esperado");
    const QDate dia(2024, 5, 17);
    QTest::newRow("milissegundos") << QVariant(QStringLiteral("2024-05-17T13:45:02.123"))
                                   << QDateTime(dia, QTime(13, 45, 2, 123));
    // Six digits of fraction are accepted, but QDateTime holds milliseconds, so .123456 comes down
    // to 123.
    QTest::newRow("microssegundos") << QVariant(QStringLiteral("2024-05-17T13:45:02.123456"))
                                    << QDateTime(dia, QTime(13, 45, 2, 123));
    QTest::newRow("sem fracao") << QVariant(QStringLiteral("2024-05-17T13:45:02"))
                                << QDateTime(dia, QTime(13, 45, 2));
    QTest::newRow("espaco") << QVariant(QStringLiteral("2024-05-17 13:45:02.500"))
                            << QDateTime(dia, QTime(13, 45, 2, 500));
    // The Z marks UTC: 16:45:02.123 less three hours is 13:45:02.123 locally.
    QTest::newRow("utc") << QVariant(QStringLiteral("2024-05-17T16:45:02.123Z"))
                         << QDateTime(dia, QTime(13, 45, 2, 123));
    // 18:45:02 at two hours ahead of UTC is 16:45:02 UTC, hence 13:45:02 local.
    QTest::newRow("deslocamento") << QVariant(QStringLiteral("2024-05-17T18:45:02+02:00"))
                                  << QDateTime(dia, QTime(13, 45, 2));
    // NULL, an empty text and one of blanks only all count as "no date" and are no error.
    QTest::newRow("nulo") << QVariant() << QDateTime();
    QTest::newRow("vazio") << QVariant(QString()) << QDateTime();
    QTest::newRow("em branco") << QVariant(QStringLiteral("   ")) << QDateTime();
}

void TstBancoLocal::dataHoraLida() {
    QFETCH(QVariant, valor);
    QFETCH(QDateTime, esperado);
    const auto lido = DataHoraTexto::ler(valor);
    if (!esperado.isValid()) {
        QVERIFY(!lido.has_value());
        return;
    }
    QVERIFY(lido.has_value());
    // Equality of QDateTime compares moments, so a result left in UTC would pass it. The two
    // checks that follow require the result to be in local time with the expected wall clock.
    QCOMPARE(*lido, esperado);
    QCOMPARE(lido->timeSpec(), Qt::LocalTime);
    QCOMPARE(lido->time(), esperado.time());
}

// A word, a text of the right shape with an impossible month, and a value that is not text at all.
void TstBancoLocal::dataHoraInvalidaFalha_data() {
    QTest::addColumn<QVariant>("valor");
    QTest::newRow("texto") << QVariant(QStringLiteral("ontem"));
    QTest::newRow("mes 13") << QVariant(QStringLiteral("2024-13-01T00:00:00.000"));
    QTest::newRow("numero") << QVariant(qlonglong(1715964302));
}

// Unlike a blank, an unreadable value must throw: returning nothing would make a damaged date look
// like one that was never set.
void TstBancoLocal::dataHoraInvalidaFalha() {
    QFETCH(QVariant, valor);
    QVERIFY_THROWS_EXCEPTION(DataHoraInvalidaException, DataHoraTexto::ler(valor));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included
// because a class with Q_OBJECT declared in a .cpp needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(TstBancoLocal)
#include "tst_banco_local.moc"

// Every commit reaches the disk before it returns (a sale written down before its send survives
// a power cut), and a process killed in the middle of a save leaves the old rows whole: the
// rollback journal it left behind is played back by the next open.
void TstBancoLocal::duravelEAtomicoMesmoMortoNoMeio() {
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    auto db = BancoLocal().getDb();
    // In this mode the rollback journal is a file next to the database that is deleted at commit.
    // The check for a leftover journal further down depends on it.
    QCOMPARE(db->rawQuery(QStringLiteral("PRAGMA journal_mode")).first().valores().first(),
             QVariant(QStringLiteral("delete")));
    // 2 is FULL.
    QCOMPARE(db->rawQuery(QStringLiteral("PRAGMA synchronous")).first().valores().first(),
             QVariant(qlonglong(2)));
    // The committed value that must still be there after the interrupted save.
    db->execute(QStringLiteral("INSERT INTO balanca_config (id_balanca_config, data_hora_criado, "
                               "porta) VALUES ('b', 'x', 'COM1')"));
    const QString caminho = db->caminho();
    // SQLite connections must not be carried across a fork, so the shared one is closed and the
    // pointer dropped first. The path is saved above because it is asked of the connection.
    BancoLocal::fecharConexoes();
    db.reset();

    const pid_t filho = fork();
    QVERIFY(filho >= 0);
    // The child opens a connection of its own and must not return from this function, or it would
    // go on running the remaining tests as a second process.
    if (filho == 0) {
        // A save cut off by a kill after some of its pages already reached the file: a tiny
        // page cache makes SQLite spill them before COMMIT.
        auto outro = Database::abrir(caminho);
        // Two pages only. The 500 rows of 400 characters come to 200,000 characters, about 49
        // pages of 4096 bytes, so they cannot wait in memory for the commit.
        outro->execute(QStringLiteral("PRAGMA cache_size = 2"));
        outro->emTransacao([](Transacao &t) {
            t.execute(QStringLiteral("UPDATE balanca_config SET porta = 'COM9'"));
            t.execute(QStringLiteral("CREATE TABLE lixo (texto TEXT)"));
            for (int i = 0; i < 500; ++i) {
                t.execute(QStringLiteral("INSERT INTO lixo VALUES (?)"),
                          {QString(400, QLatin1Char('x'))});
            }
            // SIGKILL cannot be caught, so no destructor, rollback or exit handler gets to tidy
            // up. The transaction stays open exactly as a sudden death would leave it.
            raise(SIGKILL);
        });
        // Reached only if the kill did not end the child. _exit skips the exit handlers inherited
        // from the parent, and the normal exit status then fails the parent's signal check.
        _exit(0);
    }
    int estado = 0;
    // Waits until the child is gone, so its file locks are released before the parent opens the
    // database.
    QCOMPARE(waitpid(filho, &estado, 0), filho);
    // The child must have died by the kill itself; a crash or an early exit would prove nothing
    // about an interrupted save.
    QVERIFY(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);
    QVERIFY2(QFileInfo::exists(caminho + QStringLiteral("-journal")),
             "the killed save left no journal: nothing was written before COMMIT");

    // The first read of this new connection finds the leftover journal and restores the original
    // pages before anything else is answered.
    auto depois = BancoLocal().getDb();
    QCOMPARE(depois->rawQuery(QStringLiteral("PRAGMA integrity_check")).first().valores().first(),
             QVariant(QStringLiteral("ok")));
    // Both the update and the new table of the interrupted transaction have to be gone, not just
    // one of them.
    QCOMPARE(depois->rawQuery(QStringLiteral("SELECT porta FROM balanca_config"))
                 .first()
                 .value(QStringLiteral("porta")),
             QVariant(QStringLiteral("COM1")));
    QVERIFY(!tabelas(*depois).contains(QStringLiteral("lixo")));
}
