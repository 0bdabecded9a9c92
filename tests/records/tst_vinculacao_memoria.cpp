/*
 * Checks that a sale sees the pairing record as last stored, whichever way it was written, and
 * that sales in a row do not read the table again. Every test starts from a temporary data folder
 * holding one record, idAntigo at hostAntigo. The data-driven test takes each writer from
 * escritores(): sales before the write get the record into memory, the writer runs, and the sales
 * after it must see that writer's expected values. The other tests count the recorded SQL
 * statements and switch data folders. Several writers dereference getFirst() unchecked, so init()
 * must have stored the record first.
 */
#include "backends/trama_database.h"
#include "configuracao/configuracao_service.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/banco_teste.h"
#include "support/registros_teste.h"
#include "utils/deployment_settings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

// The record init() stores. A writer that expects one of these values back left that field as it
// was.
const QString hostAntigo = QStringLiteral("10.0.0.1");
const QString idAntigo = QStringLiteral("vinc-antiga");

// What the next sale sees: the record each sale reads, and the address its back-end connects to
// (none when there is no pairing).
struct VistoPelaVenda {
    std::optional<QString> idVinculacao;
    std::optional<QString> host;
};

// Each call builds a new service, so whatever is remembered from one sale to the next must live
// outside the service object.
VistoPelaVenda proximaVenda() {
    auto servico = std::make_shared<VinculacaoService>();
    VistoPelaVenda visto;
    if (const auto vinculacao = servico->getFirst()) {
        visto.idVinculacao = vinculacao->idVinculacaoAplicativo;
    }
    try {
        visto.host = TramaDatabase(servico).conexaoArmazenada().host;
    } catch (const AppException &e) {
        // Only this message means "no pairing" and leaves host empty. Any other error is thrown
        // on, so that a setup problem cannot pass for an unpaired station.
        if (e.message() != QStringLiteral("Vinculação não configurada")) {
            throw;
        }
    }
    return visto;
}

// The statements that read the pairing table among those recorded.
qsizetype leiturasDaTabela(const GravadorSql &gravador) {
    qsizetype n = 0;
    for (const QString &sql : gravador.comandos()) {
        // Only the quoted name counts: a raw statement such as DELETE FROM vinculacao, written
        // without quotes, is not taken for a reading.
        n += sql.contains(QLatin1String("FROM \"vinculacao\"")) ? 1 : 0;
    }
    return n;
}

// A statement run on a connection of its own, outside the process's shared one.
void escreverPorOutraConexao(const QString &sql) {
    sqlite3 *outra = nullptr;
    // Opened without the create flag, so a wrong path fails here instead of leaving a new empty
    // database behind.
    QCOMPARE(sqlite3_open_v2(BancoLocal::caminhoBanco().toUtf8().constData(), &outra,
                             SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    // Waits up to five seconds for a lock held by another connection instead of failing at once as
    // busy.
    sqlite3_busy_timeout(outra, 5000);
    char *erro = nullptr;
    const int codigo = sqlite3_exec(outra, sql.toUtf8().constData(), nullptr, nullptr, &erro);
    // Copied before sqlite3_free() releases the text; the pointer is still null when the statement
    // succeeded.
    const QString texto = erro ? QString::fromUtf8(erro) : QString();
    sqlite3_free(erro);
    sqlite3_close(outra);
    // Checked last, because a failed QVERIFY2 returns from the function and would skip the close.
    QVERIFY2(codigo == SQLITE_OK, qPrintable(texto));
}

// Also stores the first record of an empty database, as init() does.
void trocarEstabelecimento(const QString &id, const QString &host) {
    VinculacaoEntity nova =
        salvarVinculacao(VinculacaoAplicativoEnum::trama, host, QStringLiteral("5432"), id);
    Q_UNUSED(nova);
}

ConfiguracaoService configuracao() {
    return ConfiguracaoService(
        std::make_shared<BalancaConfigService>(), std::make_shared<ComandasConfigService>(),
        std::make_shared<ImpressoraConfigService>(), std::make_shared<VinculacaoService>());
}

// One row of the data-driven test: its title, the write, and what sales must see afterwards. Two
// empty optionals stand for a station that is not paired.
struct Escritor {
    const char *nome;
    std::function<void()> escrever;
    VistoPelaVenda esperado;
};

// Built on the first call and kept, so an index stored in a test row and a reference held during a
// test stay valid.
const QList<Escritor> &escritores() {
    static const QList<Escritor> lista{
        // The screens that store an address (the server dialog at start, the test store's
        // pairing) update the live record.
        {"saveOrUpdate do registro vivo",
         [] {
             // Only the host changes on the copy read from the table, so the expected id is still
             // idAntigo.
             auto vinculacao = *VinculacaoService().getFirst();
             vinculacao.host = QStringLiteral("10.0.0.2");
             VinculacaoService().saveOrUpdate(vinculacao);
         },
         {idAntigo, QStringLiteral("10.0.0.2")}},
        // The pairing screen: another establishment takes the table's one live place.
        {"substituirVinculacao (tela de vinculação)",
         [] {
             // New base fields make this another record, not an update of the stored one, so the
             // expected id and host both change.
             VinculacaoEntity nova(BaseEntityFields::novo(), QStringLiteral("98765432000100"),
                                   QStringLiteral("Outro Restaurante"), QStringLiteral("10.0.0.3"),
                                   QStringLiteral("5433"), true, VinculacaoAplicativoEnum::trama,
                                   std::nullopt, QStringLiteral("vinc-nova"), 8);
             configuracao().substituirVinculacao(nova, std::nullopt);
         },
         {QStringLiteral("vinc-nova"), QStringLiteral("10.0.0.3")}},
        // The settings save: the pairing within the transaction of the other records.
        {"saveOrUpdateInTransaction",
         [] {
             auto vinculacao = *VinculacaoService().getFirst();
             vinculacao.host = QStringLiteral("10.0.0.4");
             BancoLocal().getDb()->emTransacao([&](Transacao &transacao) {
                 VinculacaoService().saveOrUpdateInTransaction(vinculacao, transacao);
             });
         },
         {idAntigo, QStringLiteral("10.0.0.4")}},
        // validarVinculacao on an explicit "not paired".
        {"deletar (não vinculada)",
         [] {
             auto vinculacao = *VinculacaoService().getFirst();
             vinculacao.base().dataHoraDeletado = QDateTime::currentDateTime();
             VinculacaoService().deletar(vinculacao);
         },
         {std::nullopt, std::nullopt}},
        {"deletarTodosInTransaction e novo registro",
         [] {
             BancoLocal().getDb()->emTransacao([](Transacao &transacao) {
                 // The table is emptied and committed before the new record is stored in a
                 // separate step; the next sale must find the new record, neither the old one nor
                 // none.
                 VinculacaoService().deletarTodosInTransaction(transacao);
             });
             trocarEstabelecimento(QStringLiteral("vinc-nova"), QStringLiteral("10.0.0.5"));
         },
         {QStringLiteral("vinc-nova"), QStringLiteral("10.0.0.5")}},
        {"transação desfeita depois de alterar",
         [] {
             auto vinculacao = *VinculacaoService().getFirst();
             vinculacao.host = QStringLiteral("10.0.0.6");
             try {
                 BancoLocal().getDb()->emTransacao([&](Transacao &transacao) {
                     VinculacaoService().saveOrUpdateInTransaction(vinculacao, transacao);
                     throw AppException(QStringLiteral("desfeita"));
                 });
             } catch (const AppException &) {
             }
         },
         {idAntigo, hostAntigo}},
        {"SQL direto na conexão do processo",
         [] {
             // Goes past the service, so no method of it is called that could note the change.
             BancoLocal().getDb()->execute(QStringLiteral("UPDATE vinculacao SET host = ?"),
                                           {QStringLiteral("10.0.0.7")});
         },
         {idAntigo, QStringLiteral("10.0.0.7")}},
        // No WHERE: SQLite empties the table without visiting its rows.
        {"DELETE sem WHERE na conexão do processo",
         [] { BancoLocal().getDb()->execute(QStringLiteral("DELETE FROM vinculacao")); },
         {std::nullopt, std::nullopt}},
        {"outra conexão SQLite",
         [] {
             // Changes the id and the address together, so that an outdated value of either one
             // shows.
             escreverPorOutraConexao(QStringLiteral("UPDATE vinculacao SET host = '10.0.0.8', "
                                                    "id_vinculacao_aplicativo = 'vinc-outra'"));
         },
         {QStringLiteral("vinc-outra"), QStringLiteral("10.0.0.8")}},
        {"outra conexão apaga o registro",
         [] { escreverPorOutraConexao(QStringLiteral("DELETE FROM vinculacao")); },
         {std::nullopt, std::nullopt}},
        {"outro processo (sqlite3)",
         [] {
             const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
             if (sqlite3.isEmpty()) {
                 QSKIP("sqlite3 not installed");
             }
             QProcess processo;
             // The arguments go to the program directly, without a shell, so the path needs no
             // quoting. Given a statement, sqlite3 runs it and exits.
             processo.start(sqlite3, {BancoLocal::caminhoBanco(),
                                      QStringLiteral("UPDATE vinculacao SET host = '10.0.0.9';")});
             // Also false when the program could not be started.
             QVERIFY(processo.waitForFinished(30000));
             QCOMPARE(processo.exitCode(), 0);
         },
         {idAntigo, QStringLiteral("10.0.0.9")}},
        // Closed and opened again, with the file written while no connection was open.
        {"conexão fechada e reaberta",
         [] {
             // Closing comes first, so that no connection is there to notice the write. The
             // data_version of a new connection cannot be compared with that of the old one, so a
             // record kept from before the closing must not be used again.
             BancoLocal::fecharConexoes();
             escreverPorOutraConexao(QStringLiteral("UPDATE vinculacao SET host = '10.0.0.10'"));
         },
         {idAntigo, QStringLiteral("10.0.0.10")}},
    };
    return lista;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TstVinculacaoMemoria : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void proximaVendaVeCadaEscrita_data();
    void proximaVendaVeCadaEscrita();
    void vendasSeguidasNaoLeemATabela();
    void outraPastaDeDadosOutroRegistro();

private:
    AmbienteTeste m_ambiente;
    // Owns the data folder of the running test: made in init() and released in cleanup(), so no
    // test meets the records of another.
    std::unique_ptr<PastaDadosTemporaria> m_dir;
};

void TstVinculacaoMemoria::initTestCase() {
    // The back-end's address needs a deployment password; no server is reached here.
    m_ambiente.definir("QUILORA_TRAMA_SENHA_BANCO", "senha-teste");
    // Called after the variable is set, so that the reload can pick it up.
    DeploymentSettings::recarregar();
}

void TstVinculacaoMemoria::init() {
    m_dir = std::make_unique<PastaDadosTemporaria>();
    QVERIFY(m_dir->isValid());
    // The folder must exist first, as the record goes into that folder's database.
    trocarEstabelecimento(idAntigo, hostAntigo);
}

void TstVinculacaoMemoria::cleanup() {
    m_dir.reset();
}

// A row carries only an index, so functions and expected values need not pass through QTest's
// columns.
void TstVinculacaoMemoria::proximaVendaVeCadaEscrita_data() {
    QTest::addColumn<int>("indice");
    for (int i = 0; i < escritores().size(); ++i) {
        QTest::newRow(escritores().at(i).nome) << i;
    }
}

void TstVinculacaoMemoria::proximaVendaVeCadaEscrita() {
    QFETCH(int, indice);
    const Escritor &escritor = escritores().at(indice);
    // Kept in memory by the sales before the write.
    for (int venda = 0; venda < 2; ++venda) {
        // Without these sales nothing would be in memory when the write comes, and an outdated
        // record could not show.
        const VistoPelaVenda antes = proximaVenda();
        QCOMPARE(antes.idVinculacao, std::optional<QString>(idAntigo));
        QCOMPARE(antes.host, std::optional<QString>(hostAntigo));
    }
    escritor.escrever();
    // A failed check inside a writer returns only from the writer, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed()) {
        return;
    }
    // The second sale checks what the first one left in memory, including the absence of a record.
    for (int venda = 0; venda < 2; ++venda) {
        const VistoPelaVenda depois = proximaVenda();
        QCOMPARE(depois.idVinculacao, escritor.esperado.idVinculacao);
        QCOMPARE(depois.host, escritor.esperado.host);
    }
}

void TstVinculacaoMemoria::vendasSeguidasNaoLeemATabela() {
    GravadorSql gravador;
    QCOMPARE(proximaVenda().host, std::optional<QString>(hostAntigo));
    // A sale looks the pairing up twice, through getFirst() and through TramaDatabase, yet one
    // reading serves both.
    QCOMPARE(leiturasDaTabela(gravador), 1);

    gravador.limpar();
    for (int venda = 0; venda < 20; ++venda) {
        QCOMPARE(proximaVenda().host, std::optional<QString>(hostAntigo));
    }
    QCOMPARE(leiturasDaTabela(gravador), 0);
    // The only statement left a sale: the check that nobody else wrote the file.
    QCOMPARE(gravador.contar(QStringLiteral("PRAGMA data_version")), 40);

    // Writes to other tables of the file, on this connection, leave it kept.
    BancoLocal().getDb()->execute(QStringLiteral("DELETE FROM balanca_config"));
    // Cleared after the DELETE, so that only the sale's own statements are counted.
    gravador.limpar();
    QCOMPARE(proximaVenda().host, std::optional<QString>(hostAntigo));
    QCOMPARE(leiturasDaTabela(gravador), 0);

    // Another connection's commit, to any table, reads it once again.
    escreverPorOutraConexao(QStringLiteral("DELETE FROM impressora_config"));
    gravador.limpar();
    for (int venda = 0; venda < 5; ++venda) {
        QCOMPARE(proximaVenda().host, std::optional<QString>(hostAntigo));
    }
    // data_version tells that the file changed, not which table, so the first of the five sales
    // reads again and the other four use what it kept.
    QCOMPARE(leiturasDaTabela(gravador), 1);
}

void TstVinculacaoMemoria::outraPastaDeDadosOutroRegistro() {
    QCOMPARE(proximaVenda().host, std::optional<QString>(hostAntigo));
    {
        // Another data folder is another file and another connection.
        PastaDadosTemporaria outra;
        QCOMPARE(proximaVenda().host, std::nullopt);
        trocarEstabelecimento(QStringLiteral("vinc-outra"), QStringLiteral("10.0.1.1"));
        QCOMPARE(proximaVenda().host, std::optional<QString>(QStringLiteral("10.0.1.1")));
    }
    // The inner folder is gone, and the sale must be back at the record of m_dir, not at 10.0.1.1.
    QCOMPARE(proximaVenda().host, std::optional<QString>(hostAntigo));
}

QTEST_GUILESS_MAIN(TstVinculacaoMemoria)
#include "tst_vinculacao_memoria.moc"
