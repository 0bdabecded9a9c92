/*
 * Checks what is stored once the pairing service has confirmed a code, and what is left alone when
 * that storing fails. One group of tests goes the whole way: Cenario starts the simulator, builds
 * the modules, asks the controller for a code and passes the confirmed data to
 * ConclusaoVinculacao::salvar from the callback. Another group calls salvar directly on services
 * built by conclusaoReal, to control what was stored before. Results are read back through newly
 * made record services or plain SQL, so the checks see the database and not the objects that wrote
 * it. The temporary data folder has to exist before the code under test touches the database.
 */
#include "simulador_processo.h"

#include "configuracao/configuracao_module.h"
#include "configuracao/configuracao_service.h"
#include "core/module.h"
#include "pairing/empresa_teste.h"
#include "pairing/i_api_vinculacao.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/leitura_registro.h"
#include "records/vinculacao/vinculacao_service.h"
#include "senha/senha_local.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/erro_teste.h"
#include "support/registros_teste.h"
#include "vinculacao/conclusao_vinculacao.h"
#include "vinculacao/vinculacao_controller.h"
#include "vinculacao/vinculacao_module.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

// Shared by both ends: the simulator is constructed with it and iniciar puts the same value in the
// environment for the client.
const QByteArray chaveTeste = QByteArrayLiteral("Y2hhdmUtZGEtY29uY2x1c2FvLWRlLXRlc3Rl");

// The pairing module as the router starts it below the root, which imports the settings
// module; the pairing service's address and key are the deployment settings.
struct Cenario {
    // Members are destroyed in reverse order, so the declaration order matters: the controller and
    // the modules go first, then the simulator, the environment and last the data folder they use.
    // For the same reason raiz stands before modulo, which is built on its injector.
    PastaDadosTemporaria pasta;
    AmbienteTeste ambiente;
    SimuladorProcesso simulador{QString::fromLatin1(chaveTeste)};
    std::unique_ptr<ModuleInstance> raiz;
    std::unique_ptr<ModuleInstance> modulo;
    std::shared_ptr<VinculacaoController> controller;
    std::shared_ptr<ConclusaoVinculacao> conclusao;
    std::optional<VinculacaoEntity> salva;
    // What salvar threw, or null if it returned. After one callback either this or salva is set,
    // so a test checks erro before it dereferences salva.
    std::exception_ptr erro;
    // Goes up before the attempt to save, so failed saves count too.
    int chamadas = 0;

    // Returns true only when a code is on hand, so that confirmar has something to confirm. A
    // false result can mean the folder, the simulator, the request or the 20 second wait.
    bool iniciar() {
        if (!pasta.isValid() || !simulador.iniciar()) {
            return false;
        }
        // The address is taken after the simulator has started, and both settings are in place
        // before the modules are built and the controller connects.
        ambiente.definir("QUILORA_VINCULACAO_WS_URL", simulador.endereco().toUtf8());
        ambiente.definir("QUILORA_VINCULACAO_WS_CHAVE", chaveTeste);
        raiz = std::make_unique<ModuleInstance>(std::make_unique<ConfiguracaoModule>());
        modulo = std::make_unique<ModuleInstance>(std::make_unique<VinculacaoModule>(),
                                                  raiz->injectorCompartilhado());
        controller = modulo->injector().get<VinculacaoController>();
        conclusao = modulo->injector().get<ConclusaoVinculacao>();
        // Given with its mask on purpose: the stored record is expected to hold the digits alone,
        // 12345678000195.
        controller->setCpfCnpj(QStringLiteral("12.345.678/0001-95"));
        // The callback captures this and runs later, while confirmar waits, so the Cenario must
        // stay where it is until then.
        const auto falha = rodar(controller->gerarCodigo([this](const DadosAplicativo &dados) {
            ++chamadas;
            // The exception is caught here and kept, so it does not travel into the controller
            // that made the call and the test can look at its type and message.
            try {
                salva = conclusao->salvar(dados);
            } catch (...) {
                erro = std::current_exception();
            }
        }));
        return !falha && QTest::qWaitFor([this] { return !controller->codigo().isEmpty(); }, 20000);
    }

    // The service confirms the code with `comando`; waits for the pairing data.
    bool confirmar(const QString &comando) {
        simulador.comando(comando);
        // True means that the callback ran, not that the data was saved; the caller still has to
        // look at erro.
        return QTest::qWaitFor([this] { return chamadas > 0; }, 20000);
    }
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. Tests that use the
// database each make their own temporary folder, so none depends on rows left by another.
class TstConclusaoVinculacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void armazenadaComoOsDadosDizem_data();
    void armazenadaComoOsDadosDizem();
    void servidorLocal_data();
    void servidorLocal();
    void lojaTesteTresRegistrosEmUmaTransacao();
    void quartoAplicativoNadaArmazenado();
    void novaVinculacaoSubstituiAAnterior_data();
    void novaVinculacaoSubstituiAAnterior();
    void falhaNaTransacaoNaoMudaNada();
    void registrosDoModulo();
};

// Each row pairs a simulator command with the record expected from it. An empty host or port
// stands for a field without a value, because the test reads both with value_or(QString()).
void TstConclusaoVinculacao::armazenadaComoOsDadosDizem_data() {
    QTest::addColumn<QString>("comando");
    QTest::addColumn<int>("aplicativo");
    QTest::addColumn<bool>("servidorLocal");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("porta");
    QTest::newRow("sistema de gestão local")
        << "trama 192.168.0.10 5433" << int(VinculacaoAplicativoEnum::trama) << true
        << "192.168.0.10"
        << "5433";
    QTest::newRow("nuvem, ServidorLocal true")
        << "orbe true" << int(VinculacaoAplicativoEnum::orbe) << true << QString() << QString();
    QTest::newRow("nuvem, ServidorLocal false")
        << "orbe false" << int(VinculacaoAplicativoEnum::orbe) << false << QString() << QString();
    // With orbe, a missing flag gives the same result as an explicit false.
    QTest::newRow("nuvem, sem ServidorLocal")
        << "orbe" << int(VinculacaoAplicativoEnum::orbe) << false << QString() << QString();
    QTest::newRow("loja teste") << "loja-teste" << int(VinculacaoAplicativoEnum::lojaTeste) << false
                                << QString() << QString();
}

void TstConclusaoVinculacao::armazenadaComoOsDadosDizem() {
    QFETCH(QString, comando);
    QFETCH(int, aplicativo);
    QFETCH(bool, servidorLocal);
    QFETCH(QString, host);
    QFETCH(QString, porta);
    Cenario cenario;
    QVERIFY(cenario.iniciar());
    QVERIFY(cenario.confirmar(comando));
    QVERIFY2(!cenario.erro, qPrintable(mensagemDoErro(cenario.erro)));

    // Read by a new service, so the comparison with salva shows that the entity returned by salvar
    // equals the stored row.
    const auto lida = VinculacaoService().getFirst();
    QVERIFY(lida.has_value());
    QCOMPARE(*lida, *cenario.salva);
    QCOMPARE(lida->aplicativo.value(), aplicativo);
    QCOMPARE(lida->servidorLocal, servidorLocal);
    QCOMPARE(lida->host.value_or(QString()), host);
    QCOMPARE(lida->porta.value_or(QString()), porta);
    QCOMPARE(lida->cpfCnpj, QStringLiteral("12345678000195"));
    QCOMPARE(lida->nomeEmpresa, QStringLiteral("Restaurante Simulado"));
    QCOMPARE(lida->idCliente, 42);
    QCOMPARE(lida->idVinculacaoAplicativo, QStringLiteral("sim-1"));
    QCOMPARE(lida->base().id.size(), 36);
    // Only the test store gets settings here.
    const bool lojaTeste = aplicativo == int(VinculacaoAplicativoEnum::lojaTeste);
    QCOMPARE(BalancaConfigService().getFirst().has_value(), lojaTeste);
    QCOMPARE(ImpressoraConfigService().getFirst().has_value(), lojaTeste);
    QCOMPARE(ComandasConfigService().getFirst().has_value(), lojaTeste);
}

// These rows test the conversion alone, without simulator or database. For trama the result is
// true whatever the details say; for orbe the text "true" and the number 1 both give false, since
// neither is a JSON boolean.
void TstConclusaoVinculacao::servidorLocal_data() {
    QTest::addColumn<int>("aplicativo");
    QTest::addColumn<QByteArray>("detalhes");
    QTest::addColumn<bool>("servidorLocal");
    QTest::newRow("trama, detalhes dizem false")
        << int(AplicativoEnum::trama) << QByteArray(R"({"ServidorLocal":false})") << true;
    QTest::newRow("trama sem detalhes") << int(AplicativoEnum::trama) << QByteArray() << true;
    QTest::newRow("orbe, \"true\" em texto")
        << int(AplicativoEnum::orbe) << QByteArray(R"({"ServidorLocal":"true"})") << false;
    QTest::newRow("orbe, 1") << int(AplicativoEnum::orbe) << QByteArray(R"({"ServidorLocal":1})")
                             << false;
    QTest::newRow("loja teste, true")
        << int(AplicativoEnum::lojaTeste) << QByteArray(R"({"ServidorLocal":true})") << true;
}

void TstConclusaoVinculacao::servidorLocal() {
    QFETCH(int, aplicativo);
    QFETCH(QByteArray, detalhes);
    QFETCH(bool, servidorLocal);
    DadosAplicativo dados;
    // The result is dereferenced directly, so a new row must use a value that AplicativoEnum
    // knows.
    dados.aplicativo = *AplicativoEnum::getByValue(aplicativo);
    // An empty column leaves detalhes as a new DadosAplicativo has it, which is the case of data
    // without details.
    if (!detalhes.isEmpty()) {
        dados.detalhes = QJsonDocument::fromJson(detalhes).object();
    }
    const VinculacaoEntity entidade = VinculacaoEntity::fromDadosAplicativo(dados);
    QCOMPARE(entidade.servidorLocal, servidorLocal);
    QCOMPARE(entidade.aplicativo.value(), aplicativo);
    QCOMPARE(entidade.detalhes, dados.detalhes);
    // Converting the data does not set a creation time.
    QVERIFY(!entidade.base().dataHoraCriado);
}

void TstConclusaoVinculacao::lojaTesteTresRegistrosEmUmaTransacao() {
    Cenario cenario;
    QVERIFY(cenario.iniciar());
    // Created after iniciar, so the statements run while starting up are not in its list.
    GravadorSql gravador;
    QVERIFY(cenario.confirmar(QStringLiteral("loja-teste")));
    QVERIFY2(!cenario.erro, qPrintable(mensagemDoErro(cenario.erro)));

    // The three settings records go in one transaction of their own: every INSERT of theirs
    // follows the same BEGIN, with no COMMIT between.
    const QStringList &sql = gravador.comandos();
    // Holds, for each INSERT found, the index of the nearest BEGIN before it. With BEGIN at 4 and
    // the INSERTs at 6, 8 and 10, the list becomes 4, 4, 4.
    QList<qsizetype> inicios;
    for (const char *tabela : {"balanca_config", "impressora_config", "comandas_config"}) {
        // The closing quote is part of the prefix, so a table whose name merely begins the same
        // way does not match.
        const QString insert =
            QStringLiteral("INSERT INTO \"") + QLatin1String(tabela) + QLatin1Char('"');
        int quantos = 0;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            if (!sql[i].trimmed().startsWith(insert)) {
                continue;
            }
            ++quantos;
            qsizetype inicio = i;
            // Walks back from the INSERT until a BEGIN. Meeting a COMMIT first means that the
            // transaction had already ended; reaching -1 means that there was no BEGIN at all.
            while (inicio >= 0 && !sql[inicio].trimmed().startsWith(QLatin1String("BEGIN"))) {
                QVERIFY2(!sql[inicio].trimmed().startsWith(QLatin1String("COMMIT")), tabela);
                --inicio;
            }
            QVERIFY2(inicio >= 0, tabela);
            inicios << inicio;
        }
        // Exactly one INSERT per table also keeps the three entries of inicios in step with the
        // three tables.
        QVERIFY2(quantos == 1, tabela);
    }
    QCOMPARE(inicios.size(), 3);
    QCOMPARE(inicios[1], inicios[0]);
    QCOMPARE(inicios[2], inicios[0]);
    // Looks for the COMMIT from the shared BEGIN onwards, so an earlier transaction's COMMIT
    // cannot satisfy it. The walk back found none before the INSERTs, so the one found here comes
    // after them.
    QVERIFY(
        !sql.mid(inicios[0]).filter(QRegularExpression(QStringLiteral("^\\s*COMMIT"))).isEmpty());

    const auto impressora = ImpressoraConfigService().getFirst();
    QVERIFY(impressora.has_value());
    QVERIFY(impressora->habilitada);
    QCOMPARE(impressora->nomeImpressora, QStringLiteral("Impressora Mock"));
    const auto comandas = ComandasConfigService().getFirst();
    QVERIFY(comandas.has_value());
    QCOMPARE(comandas->tipo, ComandasConfigEntity::mock().tipo);
    QVERIFY(BalancaConfigService().getFirst().has_value());
}

// Pairing data of the fourth application: a clear error and nothing stored.
void TstConclusaoVinculacao::quartoAplicativoNadaArmazenado() {
    Cenario cenario;
    QVERIFY(cenario.iniciar());
    GravadorSql gravador;
    QVERIFY(cenario.confirmar(QStringLiteral("outro")));
    QVERIFY(cenario.erro);
    QVERIFY(ehDoTipo<AplicativoSemIntegracaoException>(cenario.erro));
    const QString texto = mensagemDoErro(cenario.erro);
    QVERIFY2(texto.contains(QStringLiteral("não funciona com a balança")), qPrintable(texto));
    // Counting statements proves more than an empty table would: no INSERT was even tried, so
    // nothing had to be rolled back.
    QCOMPARE(gravador.contar(QStringLiteral("INSERT")), 0);
    QVERIFY(!VinculacaoService().getFirst().has_value());
    QVERIFY(!ImpressoraConfigService().getFirst().has_value());
}

namespace {

// What the database holds before the new pairing is saved.
enum class Anterior { lojaTeste, outraEmpresa, linhaIlegivel };

// The pairing code as the pairing screen has it: real services over the data folder's database.
std::unique_ptr<ConclusaoVinculacao> conclusaoReal() {
    auto balanca = std::make_shared<BalancaConfigService>();
    auto comandas = std::make_shared<ComandasConfigService>();
    auto impressora = std::make_shared<ImpressoraConfigService>();
    // One instance goes to both ConclusaoVinculacao and ConfiguracaoService.
    auto vinculacao = std::make_shared<VinculacaoService>();
    return std::make_unique<ConclusaoVinculacao>(
        vinculacao,
        std::make_shared<ConfiguracaoService>(balanca, comandas, impressora, vinculacao));
}

// Counts the rows not marked as deleted. The table name is put straight into the SQL, because a
// name cannot be a bound parameter, so pass only fixed names.
qint64 linhasVivas(const char *tabela) {
    return BancoLocal()
        .getDb()
        ->rawQuery(QStringLiteral("SELECT count(*) AS n FROM %1 WHERE data_hora_deletado IS NULL")
                       .arg(QLatin1String(tabela)))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

// The host is the caller's choice so that the new pairing can be told from the old one, which uses
// 10.0.0.1.
DadosAplicativo dadosTrama(const QString &host) {
    DadosAplicativo dados;
    dados.idVinculacaoAplicativo = QStringLiteral("vinc-novo");
    dados.cpfCnpj = QStringLiteral("12345678000195");
    dados.nomeEmpresa = QStringLiteral("Restaurante Novo");
    dados.idCliente = 9;
    dados.aplicativo = AplicativoEnum::trama;
    dados.host = host;
    dados.porta = QStringLiteral("5432");
    return dados;
}

} // namespace

// Lets the test table carry Anterior as a column type. The macro has to stand outside any
// namespace and after the enum.
Q_DECLARE_METATYPE(Anterior)

void TstConclusaoVinculacao::novaVinculacaoSubstituiAAnterior_data() {
    QTest::addColumn<Anterior>("anterior");
    QTest::addColumn<bool>("novaLojaTeste");
    QTest::newRow("loja teste sobre loja teste") << Anterior::lojaTeste << true;
    QTest::newRow("sistema local sobre loja teste") << Anterior::lojaTeste << false;
    QTest::newRow("loja teste sobre outra empresa") << Anterior::outraEmpresa << true;
    QTest::newRow("sobre uma vinculação ilegível") << Anterior::linhaIlegivel << false;
}

// Pairing again leaves one live row per table: the new pairing (whatever was stored, even a row
// that cannot be read), the test store's three records in place of the old ones, and no kept
// password of the old back-end.
void TstConclusaoVinculacao::novaVinculacaoSubstituiAAnterior() {
    QFETCH(Anterior, anterior);
    QFETCH(bool, novaLojaTeste);
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    const std::unique_ptr<ConclusaoVinculacao> conclusao = conclusaoReal();
    switch (anterior) {
    case Anterior::lojaTeste:
        conclusao->salvar(EmpresaTeste::dadosAplicativo());
        break;
    case Anterior::outraEmpresa:
        salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("10.0.0.1"),
                         QStringLiteral("5432"));
        break;
    case Anterior::linhaIlegivel:
        salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("10.0.0.1"),
                         QStringLiteral("5432"));
        // An application number no version knows: the row cannot become a record.
        BancoLocal().getDb()->execute(QStringLiteral("UPDATE vinculacao SET aplicativo = 77"));
        // Makes sure that the row really is unreadable; otherwise this case would only repeat
        // outraEmpresa.
        QVERIFY_THROWS_EXCEPTION(RegistroInvalidoException, VinculacaoService().getFirst());
        break;
    }
    // Registered after the old pairing is in place, because saving a pairing removes the kept
    // password. The check that follows shows it exists, which gives meaning to its absence later.
    QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
    QVERIFY(SenhaLocal::ler().has_value());

    const VinculacaoEntity nova = novaLojaTeste
                                      ? conclusao->salvar(EmpresaTeste::dadosAplicativo())
                                      : conclusao->salvar(dadosTrama(QStringLiteral("10.0.0.2")));

    QCOMPARE(linhasVivas("vinculacao"), 1);
    const auto lida = VinculacaoService().getFirst();
    QVERIFY(lida.has_value());
    QCOMPARE(*lida, nova);
    QVERIFY(!SenhaLocal::ler().has_value());
    if (novaLojaTeste) {
        for (const char *tabela : {"balanca_config", "impressora_config", "comandas_config"}) {
            // When one test store replaces another, a count of 2 would mean that the old settings
            // were left live beside the new.
            QVERIFY2(linhasVivas(tabela) == 1, tabela);
        }
        QCOMPARE(ImpressoraConfigService().getFirst()->nomeImpressora,
                 QStringLiteral("Impressora Mock"));
    } else {
        QCOMPARE(lida->host, std::optional<QString>(QStringLiteral("10.0.0.2")));
    }
    // Nothing was removed for good: the old rows are there, soft-deleted.
    const qint64 todas = BancoLocal()
                             .getDb()
                             ->rawQuery(QStringLiteral("SELECT count(*) AS n FROM vinculacao"))
                             .first()
                             .value(QStringLiteral("n"))
                             .toLongLong();
    // One old row, now marked as deleted, and one new: this count has no filter on
    // data_hora_deletado, unlike linhasVivas, which found 1.
    QCOMPARE(todas, 2);
}

// A failure inside the pairing's transaction leaves everything as it was: the old pairing, its
// kept password and the settings records.
void TstConclusaoVinculacao::falhaNaTransacaoNaoMudaNada() {
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    const std::unique_ptr<ConclusaoVinculacao> conclusao = conclusaoReal();
    const VinculacaoEntity antiga = salvarVinculacao(
        VinculacaoAplicativoEnum::trama, QStringLiteral("10.0.0.1"), QStringLiteral("5432"));
    QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
    // The last statement of the test store's records fails.
    BancoLocal().getDb()->execute(
        QStringLiteral("CREATE TRIGGER falha BEFORE INSERT ON comandas_config BEGIN SELECT "
                       "RAISE(ABORT, 'falha simulada'); END"));

    // In SQLite, RAISE(ABORT) undoes just the failing statement and leaves the transaction open.
    // The earlier writes therefore disappear only if the code under test rolls back, which is what
    // the checks below establish.
    try {
        conclusao->salvar(EmpresaTeste::dadosAplicativo());
        QFAIL("a vinculação deveria falhar");
    } catch (const DatabaseException &e) {
        // The trigger's own text shows that this failure was the planned one and not some other
        // database error.
        QVERIFY2(e.message().contains(QStringLiteral("falha simulada")), qPrintable(e.message()));
    }
    QCOMPARE(linhasVivas("vinculacao"), 1);
    // Compares the whole entity, so a change to any compared field of the old pairing would show,
    // not just a lost row.
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(antiga));
    QVERIFY(SenhaLocal::ler().has_value());
    // Zero is the starting state, as the old trama pairing came without settings. A 1 in either of
    // the first two tables would be a write that outlived the failure.
    for (const char *tabela : {"balanca_config", "impressora_config", "comandas_config"}) {
        QVERIFY2(linhasVivas(tabela) == 0, tabela);
    }
}

// Resolves the types without any pairing service running, so building them must not need a
// connection.
void TstConclusaoVinculacao::registrosDoModulo() {
    PastaDadosTemporaria pasta;
    ModuleInstance raiz(std::make_unique<ConfiguracaoModule>());
    ModuleInstance modulo(std::make_unique<VinculacaoModule>(), raiz.injectorCompartilhado());
    Injector &i = modulo.injector();
    QVERIFY(i.get<IVinculacaoService>() != nullptr);
    QVERIFY(i.get<IVinculacaoRepository>() != nullptr);
    QVERIFY(i.get<IApiVinculacao>() != nullptr);
    QVERIFY(i.get<ConclusaoVinculacao>() != nullptr);
    // Factories: each screen gets its own controller and client.
    QVERIFY(i.get<VinculacaoController>() != i.get<VinculacaoController>());
    // Both pointers live until the comparison is done, so the second object cannot reuse the
    // address of the first and look like the same instance.
    QVERIFY(i.get<IApiVinculacao>() != i.get<IApiVinculacao>());
}

// The moc include has to follow the class, since a Q_OBJECT class defined in a .cpp file gets its
// generated code that way.
QTEST_MAIN(TstConclusaoVinculacao)
#include "tst_conclusao_vinculacao.moc"
