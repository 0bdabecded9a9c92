#include "simulador_processo.h"

#include "app/banco_teste.h"
#include "configuracao/configuracao_module.h"
#include "core/module.h"
#include "pairing/i_api_vinculacao.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/coro_test.h"
#include "support/erro_teste.h"
#include "vinculacao/conclusao_vinculacao.h"
#include "vinculacao/vinculacao_controller.h"
#include "vinculacao/vinculacao_module.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

const QByteArray chaveTeste = QByteArrayLiteral("Y2hhdmUtZGEtY29uY2x1c2FvLWRlLXRlc3Rl");

// The pairing module as the router starts it below the root, which imports the settings
// module; the pairing service's address and key are the deployment settings.
struct Cenario {
    PastaDadosTemporaria pasta;
    AmbienteTeste ambiente;
    SimuladorProcesso simulador{QString::fromLatin1(chaveTeste)};
    std::unique_ptr<ModuleInstance> raiz;
    std::unique_ptr<ModuleInstance> modulo;
    std::shared_ptr<VinculacaoController> controller;
    std::shared_ptr<ConclusaoVinculacao> conclusao;
    std::optional<VinculacaoEntity> salva;
    std::exception_ptr erro;
    int chamadas = 0;

    bool iniciar() {
        if (!pasta.isValid() || !simulador.iniciar()) {
            return false;
        }
        ambiente.definir("QUILORA_VINCULACAO_WS_URL", simulador.endereco().toUtf8());
        ambiente.definir("QUILORA_VINCULACAO_WS_CHAVE", chaveTeste);
        raiz = std::make_unique<ModuleInstance>(std::make_unique<ConfiguracaoModule>());
        modulo = std::make_unique<ModuleInstance>(std::make_unique<VinculacaoModule>(),
                                                  raiz->injectorCompartilhado());
        controller = modulo->injector().get<VinculacaoController>();
        conclusao = modulo->injector().get<ConclusaoVinculacao>();
        controller->setCpfCnpj(QStringLiteral("12.345.678/0001-95"));
        const auto falha = rodar(controller->gerarCodigo([this](const DadosAplicativo &dados) {
            ++chamadas;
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
        return QTest::qWaitFor([this] { return chamadas > 0; }, 20000);
    }
};

} // namespace

class TstConclusaoVinculacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void armazenadaComoOsDadosDizem_data();
    void armazenadaComoOsDadosDizem();
    void servidorLocal_data();
    void servidorLocal();
    void lojaTesteTresRegistrosEmUmaTransacao();
    void quartoAplicativoNadaArmazenado();
    void registrosDoModulo();
};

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
    dados.aplicativo = AplicativoEnum::getByValue(aplicativo);
    if (!detalhes.isEmpty()) {
        dados.detalhes = QJsonDocument::fromJson(detalhes).object();
    }
    const VinculacaoEntity entidade = VinculacaoEntity::fromDadosAplicativo(dados);
    QCOMPARE(entidade.servidorLocal, servidorLocal);
    QCOMPARE(entidade.aplicativo.value(), aplicativo);
    QCOMPARE(entidade.detalhes, dados.detalhes);
    QVERIFY(!entidade.base().dataHoraCriado);
}

void TstConclusaoVinculacao::lojaTesteTresRegistrosEmUmaTransacao() {
    Cenario cenario;
    QVERIFY(cenario.iniciar());
    GravadorSql gravador;
    QVERIFY(cenario.confirmar(QStringLiteral("loja-teste")));
    QVERIFY2(!cenario.erro, qPrintable(mensagemDoErro(cenario.erro)));

    // The three settings records go in one transaction of their own: every INSERT of theirs
    // follows the same BEGIN, with no COMMIT between.
    const QStringList &sql = gravador.comandos();
    QList<qsizetype> inicios;
    for (const char *tabela : {"balanca_config", "impressora_config", "comandas_config"}) {
        const QString insert =
            QStringLiteral("INSERT INTO \"") + QLatin1String(tabela) + QLatin1Char('"');
        int quantos = 0;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            if (!sql[i].trimmed().startsWith(insert)) {
                continue;
            }
            ++quantos;
            qsizetype inicio = i;
            while (inicio >= 0 && !sql[inicio].trimmed().startsWith(QLatin1String("BEGIN"))) {
                QVERIFY2(!sql[inicio].trimmed().startsWith(QLatin1String("COMMIT")), tabela);
                --inicio;
            }
            QVERIFY2(inicio >= 0, tabela);
            inicios << inicio;
        }
        QVERIFY2(quantos == 1, tabela);
    }
    QCOMPARE(inicios.size(), 3);
    QCOMPARE(inicios[1], inicios[0]);
    QCOMPARE(inicios[2], inicios[0]);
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
    QCOMPARE(gravador.contar(QStringLiteral("INSERT")), 0);
    QVERIFY(!VinculacaoService().getFirst().has_value());
    QVERIFY(!ImpressoraConfigService().getFirst().has_value());
}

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
    QVERIFY(i.get<IApiVinculacao>() != i.get<IApiVinculacao>());
}

QTEST_MAIN(TstConclusaoVinculacao)
#include "tst_conclusao_vinculacao.moc"
