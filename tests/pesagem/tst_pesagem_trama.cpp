// The weighing loop sending to the local management database: a real PostgreSQL server, the
// scale simulator on a pseudo-terminal and a printer on loopback.
#include "backends/trama_database.h"
#include "cenario_pesagem.h"
#include "hub/hub_atendimento.h"
#include "hub/hub_teste.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/proxy_trama_mudo.h"
#include "support/servidor_trama_teste.h"
#include "utils/deployment_settings.h"

#include <QTest>

namespace {

constexpr int kLimite = 10000;

} // namespace

class TstPesagemTrama : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServidorTramaTeste> m_servidor;

    // A station paired with the local database (or with whatever listens on `porta`), products
    // at 59.90/kg and 49.90 free buffet.
    PesagemController &preparar(CenarioPesagem &c, EnumTipoComanda tipo,
                                std::optional<QString> porta = std::nullopt) {
        c.salvarBalanca(0.1);
        c.salvarImpressora();
        c.salvarComandas(tipo, true);
        c.salvarVinculacao(VinculacaoAplicativoEnum::trama, m_servidor->host(),
                           porta.value_or(m_servidor->porta()));
        return c.criar();
    }

private Q_SLOTS:
    void initTestCase() {
        const QString ausente = ServidorTramaTeste::ambienteAusente();
        if (!ausente.isEmpty()) {
            QFAIL(qPrintable(ausente));
        }
        m_servidor = std::make_unique<ServidorTramaTeste>();
        qputenv("QUILORA_TRAMA_SENHA_BANCO", qgetenv("QUILORA_PG_TESTE_SENHA"));
        DeploymentSettings::recarregar();
    }

    void init() {
        m_servidor->recriarEsquema();
        m_servidor->executar(R"(
            INSERT INTO prod_unidade (id_prod_unidade, descricao, numero_casas_decimais)
              VALUES (1, 'UN', 0), (2, 'KG', 3);
            INSERT INTO produto (id_produto, descricao, preco_venda, inativo, id_prod_unidade)
              VALUES (1, 'Buffet livre', 49.90, false, 1), (2, 'Buffet por quilo', 59.90, false, 2);
            INSERT INTO config_quilora (senha, id_produto_buffet_livre, produto_buffet_livre_habilitado,
                                        id_produto_buffet_kg) VALUES ('1234', 1, true, 2);
            INSERT INTO config_quilora_vinculacao (id_vinculacao) VALUES ('vinc-1');
            INSERT INTO comanda (id_comanda, numero) VALUES (1, 15);
            INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Teste');
        )");
    }

    void cleanup() {
        QVERIFY2(m_servidor->semConexoesQuilora(), "a Quilora connection stayed open");
    }

    void comandaImpressaAbreAtendimentoEImprimeONumero() {
        CenarioPesagem c;
        PesagemController &controller = preparar(c, EnumTipoComanda::comandaImpressa);
        QVERIFY(!rodar(controller.load()));
        QVERIFY(!controller.hasError());
        QCOMPARE(controller.pesagem()->precoVendaKg(), 59.90);
        QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

        c.balanca.setPeso(0.555);
        QTRY_COMPARE_WITH_TIMEOUT(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL,
                                  kLimite);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
        // One service without comanda, holding the net weight at the price per kilogram.
        QCOMPARE(m_servidor->valor("SELECT id_comanda FROM atendimento"), QString());
        QCOMPARE(m_servidor->valor("SELECT qtd FROM atendimento_item"), QStringLiteral("0.4550"));
        QCOMPARE(m_servidor->valor("SELECT id_produto FROM atendimento_item"), QStringLiteral("2"));
        const QString numero = m_servidor->valor("SELECT numero_atendimento FROM atendimento");
        QTRY_VERIFY_WITH_TIMEOUT(LeitorCodigoBarras::ler(c.impressora.recebido)
                                     .textos()
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("#") + numero),
                                 kLimite);
    }

    void comandaReutilizavel() {
        CenarioPesagem c;
        PesagemController &controller = preparar(c, EnumTipoComanda::comandaReutilizavel);
        QVERIFY(!rodar(controller.load()));
        QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

        // Comanda 15 exists: the weighing goes into its service.
        c.balanca.setPeso(0.6);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
        controller.pesagem()->setNumeroComanda(QStringLiteral("15"));
        controller.confirmarLeituraDaComanda();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento WHERE id_comanda = 1"), 1LL);
        QCOMPARE(m_servidor->valor("SELECT qtd FROM atendimento_item"), QStringLiteral("0.5000"));
        c.balanca.setPeso(0);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);

        // An unknown comanda: the sending error shows until the plate is taken away.
        c.balanca.setPeso(0.7);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
        controller.pesagem()->setNumeroComanda(QStringLiteral("99"));
        controller.confirmarLeituraDaComanda();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::erroEnvioAtendimento),
                                  kLimite);
        QTest::qWait(400);
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::erroEnvioAtendimento));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL);
        c.balanca.setPeso(0);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
        // No printer involved with reusable comandas.
        QCOMPARE(c.impressora.conexoes, 0);
    }

    // The database stops answering in the middle of the sending: at the client-side limit the
    // screen leaves "Aguarde..." for the sending error, nothing is stored or printed, and the
    // next plate is a new weighing.
    void bancoSilenciosoNoEnvio() {
        ProxyTramaMudo proxy(m_servidor->host(), m_servidor->porta().toUShort());
        QVERIFY(proxy.escutando());
        CenarioPesagem c;
        TramaLimites limites;
        limites.bloqueio = std::chrono::milliseconds(300);
        limites.comando = std::chrono::milliseconds(600);
        limites.resposta = std::chrono::milliseconds(1200);
        c.raiz->addInstance(std::make_shared<TramaLimites>(limites));
        PesagemController &controller =
            preparar(c, EnumTipoComanda::comandaImpressa, QString::number(proxy.porta()));
        QVERIFY(!rodar(controller.load()));
        QVERIFY(!controller.hasError());
        QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

        proxy.emudecerEm("INSERT INTO atendimento_item", ProxyTramaMudo::Silencio::antesDoServidor);
        c.balanca.setPeso(0.555);
        QTRY_VERIFY_WITH_TIMEOUT(proxy.emudeceu(), kLimite);
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguarde));
        QElapsedTimer relogio;
        relogio.start();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::erroEnvioAtendimento),
                                  kLimite);
        QVERIFY2(relogio.elapsed() < 4000, qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 0LL);

        c.balanca.setPeso(0);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
        QTest::qWait(300);
        QCOMPARE(c.impressora.conexoes, 0);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 0LL);
    }
};

QTEST_MAIN(TstPesagemTrama)
#include "tst_pesagem_trama.moc"
