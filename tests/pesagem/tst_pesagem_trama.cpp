// The weighing loop sending to the local management database: a real PostgreSQL server, the
// scale simulator on a pseudo-terminal and a printer on loopback.
#include "backends/trama_database.h"
#include "cenario_pesagem.h"
#include "hub/hub_atendimento.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/hub_teste.h"
#include "support/proxy_trama_mudo.h"
#include "support/servidor_trama_teste.h"

#include <QTest>

namespace {

// Drives weighings from the simulated scale through the controller into PostgreSQL rows and
// printer bytes, then checks all three ends. One server is shared by the tests and its store is
// rebuilt before each. Each test saves its records, creates the controller, runs load() and waits
// for the scale's port before setting a weight, since the loop runs asynchronously. Expected
// states are therefore polled for up to 10 seconds, while plain comparisons check what must
// already hold at that moment.
constexpr int kLimite = 10000;

} // namespace

class TstPesagemTrama : public QObject {
    Q_OBJECT

private:
    // Set once in initTestCase and used by every test; the pointer is null only when no server
    // could be obtained.
    std::unique_ptr<ServidorTramaTeste> m_servidor;

    // A station paired with the local database (or with whatever listens on `porta`), products
    // at 59.90/kg and 49.90 free buffet.
    PesagemController &preparar(CenarioPesagem &c, EnumTipoComanda tipo,
                                std::optional<QString> porta = std::nullopt) {
        // The tare of 0.1 kg is what separates the weights set on the scale from the quantities
        // stored: 0.555 on the scale becomes 0.4550 in the database.
        c.salvarBalanca(0.1);
        c.salvarImpressora();
        c.salvarComandas(tipo, true);
        // Without `porta` the station talks straight to the server. A test passes its proxy's port
        // to get in between, so the host must suit both.
        c.salvarVinculacao(VinculacaoAplicativoEnum::trama, m_servidor->host(),
                           porta.value_or(m_servidor->porta()));
        // Created last, once every record it depends on is saved. The reference comes from `c`, so
        // callers keep the scenario alive while they use it.
        return c.criar();
    }

private Q_SLOTS:
    void initTestCase() {
        QString ausente;
        m_servidor = ServidorTramaTeste::paraOsTestes(ausente);
        // A failure here makes Qt Test skip the test functions, so init() does not run with a null
        // server.
        if (!m_servidor) {
            QFAIL(qPrintable(ausente));
        }
    }

    // The exact counts and ids below (one item, product 2, comanda key 1) rely on no rows
    // surviving from an earlier test.
    void init() { m_servidor->recriarLoja(); }

    // Runs after the test function has returned, when its local scenario is already destroyed, so
    // a connection found here outlived the station that opened it.
    void cleanup() {
        QVERIFY2(m_servidor->semConexoesQuilora(), "a Quilora connection stayed open");
    }

    void comandaImpressaAbreAtendimentoEImprimeONumero() {
        CenarioPesagem c;
        PesagemController &controller = preparar(c, EnumTipoComanda::comandaImpressa);
        // Two different failures are ruled out: an exception that escaped the load, and an error
        // the controller kept for the screen.
        QVERIFY(!rodar(controller.load()));
        QVERIFY(!controller.hasError());
        QCOMPARE(controller.pesagem()->precoVendaKg(), 59.90);
        QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

        // 0.555 less the 0.1 tare is 0.455 kg, worth about 27.25 at 59.90/kg. That is under the
        // 49.90 free buffet, so the item is sold by weight.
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
        // Polled because the ticket's bytes can arrive after the status changes. The number is
        // read from the database, not fixed, and must appear after a "#" in the decoded ticket
        // text.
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
        // Stands in for the card reader: the number has to be in place before the confirmation
        // that sends it.
        controller.pesagem()->setNumeroComanda(QStringLiteral("15"));
        controller.confirmarLeituraDaComanda();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
        // The filter uses the comanda's row id, 1, and not the number 15 read from the card.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento WHERE id_comanda = 1"), 1LL);
        QCOMPARE(m_servidor->valor("SELECT qtd FROM atendimento_item"), QStringLiteral("0.5000"));
        // The plate must leave the scale before another weighing can begin; waiting for the prompt
        // keeps 0.7 from being taken as a change to the same plate.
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
        // Holding the plate for 400 ms shows that the error does not clear by itself.
        QTest::qWait(400);
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::erroEnvioAtendimento));
        // The one item is still the first weighing's, so the refused comanda added nothing.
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
        // Declared before the scenario, so it is destroyed after it and the station closes its
        // connections while the proxy still exists.
        ProxyTramaMudo proxy(m_servidor->host(), m_servidor->porta().toUShort());
        QVERIFY(proxy.escutando());
        CenarioPesagem c;
        TramaLimites limites;
        // The limits are shortened and kept in ascending order, 300, 600 and 1200 ms, so the test
        // ends quickly. They are registered before the controller is created.
        limites.bloqueio = std::chrono::milliseconds(300);
        limites.comando = std::chrono::milliseconds(600);
        limites.resposta = std::chrono::milliseconds(1200);
        c.raiz->addInstance(std::make_shared<TramaLimites>(limites));
        PesagemController &controller =
            preparar(c, EnumTipoComanda::comandaImpressa, QString::number(proxy.porta()));
        QVERIFY(!rodar(controller.load()));
        QVERIFY(!controller.hasError());
        QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

        // Armed only after the load, whose queries must get through, and before the plate that
        // triggers the insert.
        proxy.emudecerEm("INSERT INTO atendimento_item", ProxyTramaMudo::Silencio::antesDoServidor);
        c.balanca.setPeso(0.555);
        QTRY_VERIFY_WITH_TIMEOUT(proxy.emudeceu(), kLimite);
        // Checked at once, without polling: the sending must still be pending when the proxy falls
        // silent, before any limit has run out.
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguarde));
        QElapsedTimer relogio;
        relogio.start();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::erroEnvioAtendimento),
                                  kLimite);
        // The clock starts just after the silence does. 4000 ms leaves slack over the 1200 ms
        // response limit, yet fails if the screen waits on some much longer timeout.
        QVERIFY2(relogio.elapsed() < 4000, qPrintable(QString::number(relogio.elapsed())));
        // Queried on the server directly, not through the silent proxy. Counting services as well
        // as items shows that no empty service was left behind.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 0LL);

        c.balanca.setPeso(0);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
        // Gives a late ticket or a repeated sending time to show up before the zero counts are
        // checked.
        QTest::qWait(300);
        QCOMPARE(c.impressora.conexoes, 0);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 0LL);
    }
};

QTEST_MAIN(TstPesagemTrama)
#include "tst_pesagem_trama.moc"
