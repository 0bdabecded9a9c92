// Starts the real quilora executable offscreen in a scratch folder and looks at what it leaves.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

struct Banco {
    sqlite3 *db = nullptr;
    explicit Banco(const QString &caminho) {
        if (sqlite3_open(caminho.toUtf8().constData(), &db) != SQLITE_OK) {
            qFatal("cannot open %s", qPrintable(caminho));
        }
    }
    ~Banco() { sqlite3_close(db); }
    void exec(const char *sql) {
        char *erro = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
            qFatal("%s: %s", sql, erro);
        }
    }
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
        return coluna(QStringLiteral("PRAGMA table_info(%1)").arg(tabela), 1);
    }
    int versao() { return coluna(QStringLiteral("PRAGMA user_version")).value(0).toInt(); }
};

struct Execucao {
    int codigo;
    QString saida;
    QString erros;
};

Execucao iniciarQuilora(const QString &pasta) {
    QProcess p;
    p.setWorkingDirectory(pasta);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILORA_BENCH_SAIR_AO_EXIBIR"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILORA_BIN), {});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("timeout")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QStringList kBase{QStringLiteral("data_hora_criado"), QStringLiteral("data_hora_deletado"),
                        QStringLiteral("data_hora_ultima_alteracao")};

QStringList comBase(const QString &id, const QStringList &resto) {
    return QStringList{id} + kBase + resto;
}

} // namespace

class TstStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pastaVaziaCriaOBancoNaVersao3();
    void bancoVersao1EMigradoNaPartida();
    void bancoIlegivelImpedeAInterface();
};

void TstStartup::pastaVaziaCriaOBancoNaVersao3() {
    QTemporaryDir pasta;
    const auto r = iniciarQuilora(pasta.path());
    QCOMPARE(r.codigo, 0);
    QVERIFY2(r.saida.contains(QStringLiteral("rss_kb=")), qPrintable(r.erros));

    const QString arquivo = pasta.filePath(QStringLiteral("databases/quilora.db"));
    QVERIFY(QFile::exists(arquivo));
    Banco db(arquivo);
    QCOMPARE(db.versao(), 3);
    QCOMPARE(db.coluna(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "ORDER BY rowid")),
             (QStringList{QStringLiteral("balanca_config"), QStringLiteral("vinculacao"),
                          QStringLiteral("impressora_config"), QStringLiteral("comandas_config")}));
    QCOMPARE(db.colunas(QStringLiteral("balanca_config")),
             comBase(QStringLiteral("id_balanca_config"),
                     {"modelo_balanca", "porta", "baud_rate", "bits", "parity", "stop_bits",
                      "sleep", "tempo_limite", "tara", "leitura_continua"}));
    QCOMPARE(db.colunas(QStringLiteral("vinculacao")),
             comBase(QStringLiteral("id_vinculacao"),
                     {"cpf_cnpj", "nome_empresa", "host", "porta", "aplicativo", "detalhes",
                      "id_vinculacao_aplicativo", "id_cliente", "servidor_local"}));
    QCOMPARE(
        db.colunas(QStringLiteral("impressora_config")),
        comBase(QStringLiteral("id_impressora_config"),
                {"tipo_comunicacao_impressora", "nome_impressora", "serial_impressora",
                 "porta_comunicacao", "ip_comunicacao", "numero_colunas",
                 "tamanho_bobina_impressora", "imprimir_codigo_barras", "impressora_habilitada",
                 "configuracao", "aumentar_fonte_impressao", "is_elgin_mini_pdv"}));
    QCOMPARE(db.colunas(QStringLiteral("comandas_config")),
             comBase(QStringLiteral("id_comandas_config"),
                     {"enviar_atendimento", "tipo", "item_comanda"}));

    // A second start opens the same file without changing it.
    QCOMPARE(iniciarQuilora(pasta.path()).codigo, 0);
    QCOMPARE(db.versao(), 3);
}

void TstStartup::bancoVersao1EMigradoNaPartida() {
    QTemporaryDir pasta;
    QVERIFY(QDir(pasta.path()).mkpath(QStringLiteral("databases")));
    const QString arquivo = pasta.filePath(QStringLiteral("databases/quilora.db"));
    {
        Banco db(arquivo);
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
    const auto r = iniciarQuilora(pasta.path());
    QCOMPARE(r.codigo, 0);
    Banco db(arquivo);
    QCOMPARE(db.versao(), 3);
    QVERIFY(
        db.colunas(QStringLiteral("balanca_config")).contains(QStringLiteral("leitura_continua")));
    QCOMPARE(db.coluna(QStringLiteral("SELECT id_vinculacao || '=' || servidor_local FROM "
                                      "vinculacao ORDER BY id_vinculacao")),
             (QStringList{QStringLiteral("a=1"), QStringLiteral("b=0")}));
}

void TstStartup::bancoIlegivelImpedeAInterface() {
    QTemporaryDir pasta;
    QVERIFY(QDir(pasta.path()).mkpath(QStringLiteral("databases")));
    QFile lixo(pasta.filePath(QStringLiteral("databases/quilora.db")));
    QVERIFY(lixo.open(QIODevice::WriteOnly));
    lixo.write(QByteArray(4096, 'x'));
    lixo.close();

    const auto r = iniciarQuilora(pasta.path());
    QCOMPARE(r.codigo, 1);
    QVERIFY2(!r.saida.contains(QStringLiteral("rss_kb=")), "the screen must not be shown");
    // The error is written to the console: SQLite's reason, then the stack trace.
    QVERIFY2(r.erros.contains(QStringLiteral("file is not a database")), qPrintable(r.erros));
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
