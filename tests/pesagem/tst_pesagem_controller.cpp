// The weighing loop against the scale simulator on a pseudo-terminal, a printer on loopback and
// the cloud back-end on a loopback HTTP server (or the test store).
#include "backends/orbe_cloud_api.h"
#include "cenario_pesagem.h"
#include "hub/hub_atendimento.h"
#include "pesagem/enum_status_pesagem.h"
#include "pesagem/fase_pesagem.h"
#include "records/balanca_config/balanca_config_service.h"
#include "scale/balanca_exception.h"
#include "scale/serial_plugin.h"
#include "support/apoio_orbe.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/hub_teste.h"
#include "support/pseudo_terminal.h"
#include "support/servidor_http_teste.h"
#include "utils/async_guard.h"
#include "utils/erro_sistema.h"
#include "utils/format_utils.h"
#include "vendas/diario_vendas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Qt Test carries column values through the metatype system, so the list of phases that
// fasesDeUmaVenda_data puts in a column must be declared before QFETCH can take it out again.
Q_DECLARE_METATYPE(std::optional<EnumTipoComanda>)
Q_DECLARE_METATYPE(QList<FasePesagem>)

using namespace std::chrono_literals;

namespace {

constexpr int kLimite = 8000;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PESAGEM_ASAN 1
#endif
#endif
// An unplugged scale is shown within a second; the sanitizer's slower run gets more.
#ifdef PESAGEM_ASAN
constexpr qint64 kLimiteDesligada = 3000;
#else
constexpr qint64 kLimiteDesligada = 1000;
#endif

// The establishment's two products as the cloud sends them.
QByteArray produtosJson(double precoKg, double precoLivre) {
    // Sold by weight: id 2 with three decimals, so a quantity is in kilos to the gram. The free
    // buffet below is id 1 with no decimals and is sold as one unit. The rows of
    // comandaImpressa_data tell the two apart by these ids.
    QJsonObject pesado{{QStringLiteral("descricao"), QStringLiteral("Buffet por quilo")},
                       {QStringLiteral("precoVenda"), precoKg},
                       {QStringLiteral("idProdutoVendido"), 2},
                       {QStringLiteral("numeroCasasDecimais"), 3}};
    QJsonObject livre{{QStringLiteral("descricao"), QStringLiteral("Buffet livre")},
                      {QStringLiteral("precoVenda"), precoLivre},
                      {QStringLiteral("idProdutoVendido"), 1},
                      {QStringLiteral("numeroCasasDecimais"), 0}};
    return QJsonDocument(QJsonObject{{QStringLiteral("produtoPesado"), pesado},
                                     {QStringLiteral("produtoLivre"), livre}})
        .toJson(QJsonDocument::Compact);
}

// The cloud back-end: products on GET, service number 321 for every service.
struct Nuvem {
    ServidorHttpTeste servidor;
    // At these prices the kilo price reaches the free buffet at 45.00 / 59.90, about 0.751 kg. A
    // plate of 0.7 kg costs 41.93 and stays on the kilo; one of 0.8 kg would cost 47.92 and goes
    // out as the free buffet. Setting this to "{}" makes the load fail for want of a product.
    QByteArray produtos = produtosJson(59.90, 45.00);
    // Holds back only the answer to a posted service. The products still come at once, so a long
    // delay here does not slow down load().
    std::chrono::milliseconds atrasoEnvio{0};
    // The services are taken and never answered.
    bool envioSemResposta = false;

    // The handler reads the members at each request, so a test can change the products or the
    // delay after the controller has loaded. It holds a pointer to this object, which must
    // therefore stay where it is while the server runs.
    Nuvem() {
        ApoioOrbe::configurarNuvem(servidor.url(QStringLiteral("/api")).toString());
        servidor.definirManipulador([this](const ServidorHttpTeste::Requisicao &r) {
            if (r.metodo == "GET") {
                return ApoioOrbe::resposta(200, produtos);
            }
            // Only service posts get the number and the delay or silence. Whatever is neither a
            // GET nor a service falls through to an empty 200 below.
            if (r.caminho.contains("QuiloraAtendimento")) {
                ServidorHttpTeste::Resposta numero =
                    ApoioOrbe::resposta(200, "{\"numeroAtendimento\":321}");
                // Silence wins over the delay: with envioSemResposta set, atrasoEnvio has no
                // effect.
                return envioSemResposta ? numero.emSilencio() : numero.comAtraso(atrasoEnvio);
            }
            return ApoioOrbe::resposta(200, "{}");
        });
    }
    // The services posted so far.
    QList<QJsonObject> atendimentos() const {
        QList<QJsonObject> lista;
        // Built anew from the server's request list at each call. A service counts as soon as its
        // request has arrived, even when its answer is delayed or never comes, which is how the
        // tests notice that a send is under way.
        for (const auto &r : servidor.requisicoes()) {
            if (r.metodo == "POST" && r.caminho.contains("QuiloraAtendimento")) {
                lista << ApoioOrbe::json(r.corpo);
            }
        }
        return lista;
    }
};

// Offers the named pseudo-terminals as the machine's serial ports.
class PortasDeTeste : public SerialPlugin {
public:
    explicit PortasDeTeste(QStringList portas)
        : m_portas(std::move(portas)) {}
    QStringList listarPortasDisponiveis() override { return m_portas; }
    // Only the list of ports is made up. The device is a real DispositivoSerial on the
    // pseudo-terminal, so opening and reading go through the normal serial code.
    std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta,
                                   std::optional<int> timeoutMillis) override {
        return std::make_unique<DispositivoSerial>(porta, timeoutMillis);
    }

private:
    QStringList m_portas;
};

// The waits of a station at its default settings where the weighing is measured: the polling
// cadence of the scale's stabilisation and the stabiliser's own periods; only the other waits
// are short.
TemposPesagem temposDaBalanca() {
    TemposPesagem t = temposTeste();
    t.periodoPolling.reset();
    t.estabilizador = EstabilizadorPeso::Tempos{};
    return t;
}

// Requests reaching the simulated scale and the moments the screen reached each status, on one
// clock: what a person at the station would time.
struct Cronometro {
    QElapsedTimer relogio;
    QList<qint64> pedidos;
    QList<QPair<EnumStatusPesagem, qint64>> telas;

    Cronometro(SimuladorBalanca &balanca, PesagemController &controller) {
        relogio.start();
        QObject::connect(&balanca, &SimuladorBalanca::pedidoRecebido, &balanca,
                         [this] { pedidos << relogio.elapsed(); });
        QObject::connect(&controller, &PesagemController::telaMudou, &controller,
                         [this, c = &controller] {
                             if (telas.isEmpty() || telas.last().first != c->status()) {
                                 telas << qMakePair(c->status(), relogio.elapsed());
                             }
                         });
    }
    qint64 agora() const { return relogio.elapsed(); }
    // When `status` was first shown from `desde` on (-1: not yet).
    qint64 quando(EnumStatusPesagem status, qint64 desde) const {
        for (const auto &[s, t] : telas) {
            if (t >= desde && s == status) {
                return t;
            }
        }
        return -1;
    }
    int pedidosEntre(qint64 inicio, qint64 fim) const {
        return static_cast<int>(std::count_if(pedidos.cbegin(), pedidos.cend(),
                                              [&](qint64 t) { return t >= inicio && t <= fim; }));
    }
};

qint64 mediana(QList<qint64> valores) {
    std::sort(valores.begin(), valores.end());
    return valores.isEmpty() ? -1 : valores[valores.size() / 2];
}

// Searches the recorded history rather than the current status, for states that may come and go
// between two looks of a QTRY macro.
bool contem(const QList<EnumStatusPesagem> &estados, EnumStatusPesagem status) {
    return std::find(estados.begin(), estados.end(), status) != estados.end();
}

// The statuses from the first `inicio` on.
QList<EnumStatusPesagem> aPartirDe(const QList<EnumStatusPesagem> &estados,
                                   EnumStatusPesagem inicio) {
    // Starts at the first occurrence, so a status that appears twice in a sale keeps both places.
    // If it never appeared the list is empty, and the comparison in the test fails with that
    // instead of reading past the end.
    const auto it = std::find(estados.begin(), estados.end(), inicio);
    return it == estados.end() ? QList<EnumStatusPesagem>{}
                               : QList<EnumStatusPesagem>(it, estados.end());
}

} // namespace

class TstPesagemController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and row, so a handler installed elsewhere does not receive errors from
    // this test's tasks.
    void init() { AsyncGuard::definirHandler({}); }
    // Qt Test calls this even after a failed check, so the made-up port list of
    // portaAutomaticaPrimeiroPesoNaoVendido does not leak into the next test.
    void cleanup() { SerialPlugin::setInstance(nullptr); }

    void textosECores_data();
    void textosECores();
    void mensagemDeErroECores();
    void cargaFalha_data();
    void cargaFalha();
    void cargaRepetidaAteFuncionar();
    void comandaImpressa_data();
    void comandaImpressa();
    void comandaImpressaSemEnvio();
    void impressoraConsultadaAntesDoEnvio_data();
    void impressoraConsultadaAntesDoEnvio();
    void comandaNaoImpressaOferecidaAteAProximaVenda();
    void comandaReutilizavel_data();
    void comandaReutilizavel();
    void segundoPratoDuranteEsperaDaComanda();
    void cartaoLidoAntesDaEspera();
    void pratoRetiradoDuranteOEnvio();
    void pratoRetiradoDuranteAConsultaDaImpressora();
    void fasesDeUmaVenda_data();
    void fasesDeUmaVenda();
    void novoPratoEsperaOEnvio();
    void nuvemSemRespostaNoEnvio();
    void vendaDoDiarioNoInicio_data();
    void vendaDoDiarioNoInicio();
    void rapidaPrecificaELiberaLogo();
    void rapidaNuncaVendeEmMovimento();
    void comoBalancaAntigaMantemARegra();
    void pausadoNaoEnvia();
    void portaAutomaticaPrimeiroPesoNaoVendido();
    void balancaFalhandoRetentada();
    void desligadaMostradaLogo_data();
    void desligadaMostradaLogo();
    void lojaTeste();
    void disposeEmEspera_data();
    void disposeEmEspera();
    void servicoSemVinculacao();
    void validarVinculacaoApagaORegistro();
};

// One row per status. The background and the figure share a colour except in the two green rows,
// where the customer has to take something off the scale and the figure is grey.
void TstPesagemController::textosECores_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("descricao");
    QTest::addColumn<QRgb>("corStatus");
    QTest::addColumn<QRgb>("corTexto");
    // Written as 0xAARRGGBB with full alpha, the same layout that QColor::rgba() returns, so the
    // test can compare the numbers directly.
    const QRgb laranja = 0xFFFFA008, verde = 0xFF35AF68, cinza = 0xFF7D7D87, vermelho = 0xFFF44336;
    // The row is named after the status, so a failure tells which one broke. The text goes through
    // fromUtf8 because most of these sentences have accents.
    auto linha = [](EnumStatusPesagem s, const char *texto, QRgb fundo, QRgb figura) {
        QTest::newRow(qPrintable(s.nome()))
            << int(s) << QString::fromUtf8(texto) << fundo << figura;
    };
    linha(EnumStatusPesagem::coloqueOPrato, "COLOQUE O PRATO NA BALANÇA", laranja, laranja);
    linha(EnumStatusPesagem::aguardePesagem, "AGUARDE A PESAGEM", laranja, laranja);
    linha(EnumStatusPesagem::retireOPrato, "RETIRE O PRATO DA BALANÇA", verde, cinza);
    linha(EnumStatusPesagem::aguardeImpressao, "AGUARDE A IMPRESSÃO", laranja, laranja);
    linha(EnumStatusPesagem::leituraComanda, "APRESENTE A COMANDA NO LEITOR", laranja, laranja);
    linha(EnumStatusPesagem::aguarde, "Aguarde...", laranja, laranja);
    linha(EnumStatusPesagem::erroPesagemComTara, "ERRO: VALOR DO PESO MENOR OU IGUAL A TARA",
          vermelho, vermelho);
    linha(EnumStatusPesagem::erroPesagemValorZerado, "ERRO: VALOR DO PEDIDO MENOR OU IGUAL A ZERO",
          vermelho, vermelho);
    linha(EnumStatusPesagem::erroEnvioAtendimento, "NÃO FOI POSSÍVEL ENVIAR O ATENDIMENTO.",
          vermelho, vermelho);
    linha(EnumStatusPesagem::detectandoPortaAutomaticamente,
          "DETECTANDO PORTA AUTOMATICAMENTE, COLOQUE UM PESO NA BALANÇA", laranja, laranja);
    linha(EnumStatusPesagem::portaDetectadaRetireOPeso, "PORTA DETECTADA, RETIRE O PESO DA BALANÇA",
          verde, cinza);
}

void TstPesagemController::textosECores() {
    QFETCH(int, status);
    QFETCH(QString, descricao);
    QFETCH(QRgb, corStatus);
    QFETCH(QRgb, corTexto);
    QCOMPARE(EnumStatusPesagem::values().size(), 11);
    const EnumStatusPesagem s(static_cast<EnumStatusPesagem::Valor>(status));
    QCOMPARE(s.displayText(), descricao);
    QCOMPARE(s.corStatus().rgba(), corStatus);
    QCOMPARE(s.corTexto().rgba(), corTexto);

    // The screen shows the status's colours while the controller has no error.
    CenarioPesagem c;
    PesagemController &controller = c.criar();
    controller.mostrarNaTela({s, {}, {}});
    QVERIFY(!controller.hasError());
    QCOMPARE(PesagemPage::corStatus(controller.status(), controller.hasError()).rgba(), corStatus);
    QCOMPARE(PesagemPage::corTexto(controller.status(), controller.hasError()).rgba(), corTexto);
}

// First checks how an error is shown, with the errors set by hand, and then how a real port
// opening wipes both the error and the weighing left behind.
void TstPesagemController::mensagemDeErroECores() {
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    // Unplugged before the controller exists, so the load further down finds no port and stops at
    // aguardandoBalanca. That leaves time to plant a stale weighing before the scale comes back.
    c.balanca.desligar();
    PesagemController &controller = c.criar();
    controller.mostrarNaTela({EnumStatusPesagem::retireOPrato, {}, {}});
    QCOMPARE(controller.hasError(), false);
    QCOMPARE(controller.mensagemErro(), QString());
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()), QString());

    // Any error forces red on both colours and is shown without "Exception: ", upper case.
    controller.setErro(
        std::make_exception_ptr(AppException(QStringLiteral("Falha: Exception: porta ocupada"))));
    QVERIFY(controller.hasError());
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()),
             QStringLiteral("FALHA: PORTA OCUPADA"));
    // The status is still retireOPrato, which is green and grey on its own. Red on both shows that
    // the error takes precedence over the status.
    QCOMPARE(PesagemPage::corStatus(controller.status(), controller.hasError()).rgba(), 0xFFF44336);
    QCOMPARE(PesagemPage::corTexto(controller.status(), controller.hasError()).rgba(), 0xFFF44336);

    controller.setErro(std::make_exception_ptr(BuscarConfigException()));
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()),
             QStringLiteral("ERRO AO BUSCAR CONFIGURAÇÕES."));

    // The reset when the scale's port opens clears the error and the weighing: loaded with the
    // scale unplugged, a weighing left on screen, then the scale plugged in.
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(controller.hasError(), kLimite);
    QCOMPARE(controller.fase(), FasePesagem::aguardandoBalanca);
    // Leftovers for the reset to clear: a status, a comanda number and a weight, each different
    // from its value at rest.
    controller.mostrarNaTela({EnumStatusPesagem::retireOPrato, {}, {}});
    controller.pesagem()->setNumeroComanda(QStringLiteral("15"));
    controller.pesagem()->setPeso(0.5);
    QVERIFY(c.balanca.religar());
    // The checks after this one do not wait, so the reset must be complete by the time this phase
    // can be seen.
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::aguardandoPrato, kLimite);
    QCOMPARE(controller.hasError(), false);
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato));
    QCOMPARE(controller.pesagem()->peso(), 0.0);
    QCOMPARE(controller.pesagem()->numeroComanda(), QString());
}

// Each row names the one record or answer that is left out; the rest of the setup is complete, so
// the logged cause can only come from that gap.
void TstPesagemController::cargaFalha_data() {
    QTest::addColumn<QString>("falta");
    // What the error log says about it.
    QTest::addColumn<QString>("causa");
    QTest::newRow("sem balança") << QStringLiteral("balanca")
                                 << QStringLiteral("Erro ao configurar a balança: Balança não está "
                                                   "configurada.");
    QTest::newRow("sem impressora")
        << QStringLiteral("impressora") << QStringLiteral("Impressora não está configurada.");
    QTest::newRow("sem comandas") << QStringLiteral("comandas")
                                  << QStringLiteral("Comanda nao configurada.");
    QTest::newRow("sem vinculação")
        << QStringLiteral("vinculacao") << NaoVinculadoException().message();
    QTest::newRow("sem produtos") << QStringLiteral("produtos")
                                  << QStringLiteral("Produto não encontrado.");
}

// The same load is run with one piece missing each time. The screen must give one general text
// while the log gives the particular cause, and the retries must not disturb the screen.
void TstPesagemController::cargaFalha() {
    QFETCH(QString, falta);
    QFETCH(QString, causa);
    CenarioPesagem c;
    Nuvem nuvem;
    // The cloud answers with 200 and an empty object: the connection works, but there is no
    // product to sell.
    if (falta == QLatin1String("produtos")) {
        nuvem.produtos = "{}";
    }
    if (falta != QLatin1String("balanca")) {
        c.salvarBalanca(0);
    }
    if (falta != QLatin1String("impressora")) {
        c.salvarImpressora();
    }
    if (falta != QLatin1String("comandas")) {
        c.salvarComandas(EnumTipoComanda::comandaImpressa, true);
    }
    // Always stored here: the back-end is chosen from it when the controller is made.
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    auto tempos = temposTeste();
    // Short enough for several attempts to fit well inside kLimite.
    tempos.repeticaoCarga = std::chrono::milliseconds(300);
    PesagemController &controller = c.criar(tempos);
    QStringList passos;
    QStringList erros;
    // The signal covers the whole screen, so the handler keeps the previous state and notes only a
    // step or an error text that really changed. Without that comparison any other change would
    // repeat an entry and hide whether the retries are quiet.
    connect(&controller, &PesagemController::telaMudou, this,
            [&, anterior = controller.tela()]() mutable {
                if (controller.loadingMessage() != anterior.passoCarga) {
                    passos << controller.loadingMessage();
                }
                if (controller.tela().mensagemErro != anterior.mensagemErro) {
                    erros << PesagemPage::textoDoErro(controller.mensagemErro());
                }
                anterior = controller.tela();
            });
    if (falta == QLatin1String("vinculacao")) {
        // Deleted after the back-end was chosen: the load itself finds no record.
        apagarVinculacao();
    }
    // rodar gives back the exception the task ended with, or null. load() must end without one
    // even though the configuration failed: the failure is reported on the screen and in the log,
    // and the caller has nothing to catch.
    QVERIFY(!rodar(controller.load()));

    // One fixed text on screen, whatever the cause; no monitor ever opens the scale.
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()),
             QStringLiteral("ERRO AO BUSCAR CONFIGURAÇÕES."));
    QCOMPARE(PesagemPage::corStatus(controller.status(), controller.hasError()).rgba(), 0xFFF44336);
    QCOMPARE(controller.loading(), false);
    QVERIFY(!passos.isEmpty());
    // The last step noted must be the empty text, which means the progress message was taken off
    // the screen again after the failure.
    QCOMPARE(passos.first(), QStringLiteral("Buscando configurações..."));
    QCOMPARE(passos.last(), QString());
    const auto passosDaPrimeira = passos;

    // The cause is in the error log, once per attempt; the load is tried again and again,
    // quietly: the error stays on screen and no step shows.
    const auto entradas = [&] { return c.entradasNoLog(causa); };
    // Three entries are the first attempt and two repetitions, so the comparisons that follow
    // cover the retries too.
    QTRY_VERIFY_WITH_TIMEOUT(entradas() >= 3, kLimite);
    QCOMPARE(passos, passosDaPrimeira);
    // The error text changed exactly once, from nothing to the message. A retry that cleared it
    // for a moment and set it again would add entries here.
    QCOMPARE(erros, QStringList{QStringLiteral("ERRO AO BUSCAR CONFIGURAÇÕES.")});
    QVERIFY(!c.balanca.clienteConectado());
    QCOMPARE(c.balanca.pedidosRecebidos(), 0);
    // Several failed attempts are in the log by now, and none of them may have written out the
    // cloud key.
    QVERIFY(!c.textoDoLog().contains(ApoioOrbe::kChaveApi));
}

void TstPesagemController::cargaRepetidaAteFuncionar() {
    // The cloud is down when the screen opens and comes back a little later.
    CenarioPesagem c;
    Nuvem nuvem;
    // Set before load(), so the first attempt already meets a cloud without products.
    nuvem.produtos = "{}";
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    auto tempos = temposTeste();
    tempos.repeticaoCarga = std::chrono::milliseconds(300);
    PesagemController &controller = c.criar(tempos);
    QVERIFY(!rodar(controller.load()));
    QVERIFY(controller.hasError());
    // A second entry proves that at least one attempt was started by the timer and not by this
    // test.
    QTRY_VERIFY_WITH_TIMEOUT(c.entradasNoLog(QStringLiteral("Produto não encontrado.")) >= 2,
                             kLimite);
    QVERIFY(controller.hasError());

    // The server's handler reads this at the next request, so the next retry gets real products
    // without a restart.
    nuvem.produtos = produtosJson(59.90, 45.00);
    // Weighing again without anybody touching the station.
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);
    QVERIFY(!controller.hasError());
    QCOMPARE(controller.loading(), false);
    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
    QCOMPARE(nuvem.atendimentos().size(), 1);
    // No retry is left running once loaded.
    const int tentativas = c.entradasNoLog(QStringLiteral("Produto não encontrado."));
    // More than two retry periods of 300 ms. A timer left running would have loaded again, and a
    // second load could disturb the weighing on the screen.
    QTest::qWait(700);
    QCOMPARE(c.entradasNoLog(QStringLiteral("Produto não encontrado.")), tentativas);
    QCOMPARE(nuvem.atendimentos().size(), 1);
}

// Each row is a tare, a gross weight and a price per kilo, with the status and the service they
// must lead to. The free buffet stays at 45.00 throughout.
void TstPesagemController::comandaImpressa_data() {
    QTest::addColumn<double>("tara");
    QTest::addColumn<double>("peso");
    QTest::addColumn<double>("precoKg");
    QTest::addColumn<int>("final");
    // The service posted: product id, quantity and value; id empty when nothing is posted.
    QTest::addColumn<QString>("idProduto");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<double>("valor");

    // 0.8 kg less 0.1 kg of tare leaves 0.7 kg, and 59.90 × 0.7 is 41.93. That is under 45.00, so
    // the plate is sold by the kilo as product 2.
    QTest::newRow("por quilo, tara descontada")
        << 0.1 << 0.8 << 59.90 << int(EnumStatusPesagem::retireOPrato) << QStringLiteral("2") << 0.7
        << 59.90 * 0.7;
    // The same plate without a tare would cost 59.90 × 0.8 = 47.92. That is over 45.00, so one
    // unit of product 1 is sold and the weight no longer appears as the quantity.
    QTest::newRow("buffet livre alcançado")
        << 0.0 << 0.8 << 59.90 << int(EnumStatusPesagem::retireOPrato) << QStringLiteral("1") << 1.0
        << 45.0;
    // The edge of the tare rule: a net weight of exactly zero is refused, not just a negative one.
    QTest::newRow("peso igual à tara")
        << 0.35 << 0.35 << 59.90 << int(EnumStatusPesagem::erroPesagemComTara) << QString() << 0.0
        << 0.0;
    // The weight is fine here, but 0.5 kg × 0.00 gives a value of zero, which has an error of its
    // own.
    QTest::newRow("preço por quilo zero")
        << 0.0 << 0.5 << 0.0 << int(EnumStatusPesagem::erroPesagemValorZerado) << QString() << 0.0
        << 0.0;
}

// Follows one plate from the scale to the ticket and back to rest. An empty idProduto turns the
// row into a refusal, where the same path must stop before the cloud and the printer.
void TstPesagemController::comandaImpressa() {
    QFETCH(double, tara);
    QFETCH(double, peso);
    QFETCH(double, precoKg);
    QFETCH(int, final);
    QFETCH(QString, idProduto);
    QFETCH(double, qtd);
    QFETCH(double, valor);

    CenarioPesagem c;
    Nuvem nuvem;
    nuvem.produtos = produtosJson(precoKg, 45.0);
    c.salvarRegistros(tara, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar();
    // Attached before load(), so no sale can be announced before the spy listens.
    QSignalSpy enviados(&controller, &PesagemController::atendimentoEnviado);
    QVERIFY(!rodar(controller.load()));
    QVERIFY(!controller.hasError());
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    c.balanca.setPeso(peso);
    const EnumStatusPesagem esperado(static_cast<EnumStatusPesagem::Valor>(final));
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(), esperado, kLimite);
    if (idProduto.isEmpty()) {
        // A refused weighing stays on screen while the plate is there, and nothing is sent.
        QTest::qWait(900);
        // The refusal must still be there after the wait; it may not give way to another status
        // while the plate has not moved.
        QCOMPARE(controller.status(), esperado);
        QVERIFY(nuvem.atendimentos().isEmpty());
        QVERIFY(c.impressora.recebido.isEmpty());
        QCOMPARE(enviados.size(), 0);
    } else {
        // Told once, with the record as sent.
        QCOMPARE(enviados.size(), 1);
        const auto sinal = enviados.first().first().value<AtendimentoEntity>();
        QCOMPARE(sinal.produto.idExterno, idProduto);
        QVERIFY(qAbs(sinal.qtd - qtd) < 1e-9);
        // retireOPrato comes twice: first when the weight is stable, then again when the send is
        // over. A test that waits for this status alone can therefore meet the first one.
        QCOMPARE(aPartirDe(c.estados, EnumStatusPesagem::retireOPrato),
                 (QList<EnumStatusPesagem>{
                     EnumStatusPesagem::retireOPrato, EnumStatusPesagem::aguardeImpressao,
                     EnumStatusPesagem::aguarde, EnumStatusPesagem::retireOPrato}));
        // The figure on screen is already net of the tare.
        QVERIFY(qAbs(controller.pesagem()->peso() - (peso - tara)) < 1e-9);
        QCOMPARE(nuvem.atendimentos().size(), 1);
        // Weight and price are doubles that went through a subtraction and JSON, so they are
        // compared within 1e-9 and not for equality.
        const QJsonObject enviado = nuvem.atendimentos().first();
        QCOMPARE(enviado.value(QStringLiteral("idProduto")).toString(), idProduto);
        QVERIFY(qAbs(enviado.value(QStringLiteral("qtd")).toDouble() - qtd) < 1e-9);
        QVERIFY(qAbs(enviado.value(QStringLiteral("valorVenda")).toDouble() - valor) < 1e-9);
        // A printed comanda is posted without a number because the cloud assigns it; the 321 in
        // its answer is what the ticket must show.
        QVERIFY(enviado.value(QStringLiteral("numeroAtendimento")).isNull());
        // The ticket carries the number the back-end gave.
        QTRY_VERIFY_WITH_TIMEOUT(!c.impressora.recebido.isEmpty(), kLimite);
        // The bytes may arrive in several pieces, so the whole capture is decoded again at each
        // look until the number can be read.
        QTRY_VERIFY_WITH_TIMEOUT(LeitorCodigoBarras::ler(c.impressora.recebido)
                                     .textos()
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("321")),
                                 kLimite);
    }

    // Plate removed: back to rest, weight 0; the next plate is a new weighing.
    c.estados.clear();
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    QCOMPARE(controller.pesagem()->peso(), 0.0);
    // Lifting the plate must not post anything: the count is the same as before, none for a
    // refusal and one for a sale.
    QCOMPARE(nuvem.atendimentos().size(), idProduto.isEmpty() ? 0 : 1);
}

// The third argument of salvarRegistros switches sending off. The weighing must then go straight
// to the printer without asking the cloud for a number.
void TstPesagemController::comandaImpressaSemEnvio() {
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, false, VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    c.balanca.setPeso(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(!c.impressora.recebido.isEmpty(), kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
    // Leaves a late post time to arrive before the test claims that there was none.
    QTest::qWait(200);
    // Printed, never sent: the ticket has no service number.
    QVERIFY(nuvem.atendimentos().isEmpty());
    // The label itself must be missing, so the ticket does not show an empty service number
    // either.
    QVERIFY(!LeitorCodigoBarras::ler(c.impressora.recebido)
                 .textos()
                 .join(QLatin1Char('\n'))
                 .contains(QStringLiteral("Atendimento:")));
}

void TstPesagemController::impressoraConsultadaAntesDoEnvio_data() {
    // segura says whether this printer state holds the sale back. Low paper does not: it only puts
    // a warning on the screen.
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("segura");
    QTest::newRow("sem papel") << ImpressoraCaptura::statusSemPapel()
                               << QStringLiteral("IMPRESSORA SEM PAPEL") << true;
    QTest::newRow("tampa aberta") << ImpressoraCaptura::statusTampaAberta()
                                  << QStringLiteral("IMPRESSORA COM A TAMPA ABERTA") << true;
    QTest::newRow("offline") << ImpressoraCaptura::statusOffline()
                             << QStringLiteral("IMPRESSORA DESLIGADA OU DESCONECTADA") << true;
    QTest::newRow("pouco papel: avisa e imprime")
        << ImpressoraCaptura::statusPoucoPapel()
        << QStringLiteral("O PAPEL DA IMPRESSORA ESTÁ NO FIM") << false;
}

// A printer that cannot print holds the sale: nothing is stored while the screen says why, and
// the same plate is sold and printed once when the printer is ready again.
void TstPesagemController::impressoraConsultadaAntesDoEnvio() {
    QFETCH(QByteArray, status);
    QFETCH(QString, texto);
    QFETCH(bool, segura);

    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    // The stored record is changed before the controller is made, so that load() picks up the
    // status query.
    ImpressoraConfigEntity impressora = *ImpressoraConfigService().getFirst();
    impressora.consultarStatus = true;
    ImpressoraConfigService().saveOrUpdate(impressora);
    c.impressora.status = status;
    TemposPesagem tempos = temposTeste();
    // The pause between two questions to a printer that is not ready, kept short so that many fit
    // in the test.
    tempos.verificacaoImpressora = std::chrono::milliseconds(150);
    PesagemController &controller = c.criar(tempos);
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(PesagemPage::textoDoErro(controller.mensagemErro()), texto, kLimite);
    // Counts the tickets instead of looking for one, so a second copy of the same ticket is
    // noticed. Everything received so far is decoded at each call.
    const auto comanda321 = [&c] {
        return LeitorCodigoBarras::ler(c.impressora.recebido)
            .textos()
            .join(QLatin1Char('\n'))
            .count(QStringLiteral("Atendimento: 321"));
    };
    // With low paper the sale goes through as usual, and the warning must still be on the screen
    // after the ticket has come out.
    if (!segura) {
        QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
        QTRY_COMPARE_WITH_TIMEOUT(comanda321(), 1, kLimite);
        QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()), texto);
        return;
    }
    // Asked again and again while the plate waits; nothing stored, nothing printed.
    QTRY_VERIFY_WITH_TIMEOUT(c.impressora.pedidosStatus >= 9, kLimite);
    QVERIFY(nuvem.atendimentos().isEmpty());
    QCOMPARE(c.impressora.recebido, QByteArray());
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()), texto);

    // Nobody touches the plate here: the next question to the printer alone must set the waiting
    // sale going.
    c.impressora.status = ImpressoraCaptura::statusPronta();
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(comanda321(), 1, kLimite);
    QCOMPARE(nuvem.atendimentos().size(), 1);
    QVERIFY(!controller.hasError());
    // Longer than two questions at 150 ms, so a loop still running after the sale would have sold
    // the same plate again by now.
    QTest::qWait(400);
    QCOMPARE(nuvem.atendimentos().size(), 1);
    QCOMPARE(comanda321(), 1);
}

// A ticket that fails after its service was stored: the screen names the service, and the
// ticket can be printed again, as often as needed, until the next sale.
void TstPesagemController::comandaNaoImpressaOferecidaAteAProximaVenda() {
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    // Listening for a moment gets a port number from the system, and closing it leaves nobody
    // there. Connections to that address are then refused at once instead of timing out.
    QTcpServer ninguem;
    QVERIFY(ninguem.listen(QHostAddress::LocalHost));
    const QString semImpressora = QStringLiteral("127.0.0.1:%1").arg(ninguem.serverPort());
    ninguem.close();
    ImpressoraConfigEntity impressora = *ImpressoraConfigService().getFirst();
    impressora.ipComunicacao = semImpressora;
    ImpressoraConfigService().saveOrUpdate(impressora);
    // Made after the dead address was stored, so the controller loads it as its printer.
    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);
    QSignalSpy oferta(&controller, &PesagemController::comandaNaoImpressaChanged);

    const QString texto =
        QStringLiteral("Atendimento #321 registrado, mas a comanda não foi impressa");
    c.balanca.setPeso(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(controller.podeReimprimir(), kLimite);
    QCOMPARE(controller.comandaNaoImpressa(), texto);
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()), texto.toUpper());
    QCOMPARE(nuvem.atendimentos().size(), 1);

    // Still no printer: the offer stays, and it outlives the plate.
    QVERIFY(!rodar(controller.reimprimirComanda()));
    // A failed attempt must not use up the offer, otherwise a ticket could be lost by pressing the
    // button too early.
    QVERIFY(controller.podeReimprimir());
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    QVERIFY(controller.podeReimprimir());
    QCOMPARE(controller.comandaNaoImpressa(), texto);

    // The printer is back: printed twice on request, the service never sent again.
    controller.impressoraConfig()->setIpComunicacao(c.impressora.conexao());
    // The address was changed in the loaded configuration itself, so the reprint uses it at once
    // and no new load() is needed.
    QVERIFY(!rodar(controller.reimprimirComanda()));
    QVERIFY(!controller.podeReimprimir());
    // The offer ended with the first success, so this second call finds nothing to print; the
    // count below stays at one.
    QVERIFY(!rodar(controller.reimprimirComanda()));
    const auto comandas321 = [&c] {
        return LeitorCodigoBarras::ler(c.impressora.recebido)
            .textos()
            .join(QLatin1Char('\n'))
            .count(QStringLiteral("Atendimento: 321"));
    };
    QTRY_COMPARE_WITH_TIMEOUT(comandas321(), 1, kLimite);
    // Reprinting is between the station and the printer: the cloud still has just the one service.
    QCOMPARE(nuvem.atendimentos().size(), 1);

    // A failure again, then the next sale: the old ticket is no longer offered.
    controller.impressoraConfig()->setIpComunicacao(semImpressora);
    c.balanca.setPeso(0.7);
    // The second service is stored while its ticket fails again, so this sale brings a fresh
    // offer.
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 2, kLimite);
    QTRY_VERIFY_WITH_TIMEOUT(controller.podeReimprimir(), kLimite);
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    // The printer works again before the third plate, and the second ticket is deliberately left
    // without a reprint.
    controller.impressoraConfig()->setIpComunicacao(c.impressora.conexao());
    c.balanca.setPeso(0.9);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 3, kLimite);
    // Every service gets number 321 here, so the tickets are told apart by count: one from the
    // reprint and one from the third sale. The second sale's ticket never came out.
    QTRY_COMPARE_WITH_TIMEOUT(comandas321(), 2, kLimite);
    QVERIFY(!controller.podeReimprimir());
    // Offered, withdrawn by the reprint, offered again and withdrawn by the third sale: four
    // changes at least.
    QVERIFY(oferta.size() >= 4);
}

void TstPesagemController::comandaReutilizavel_data() {
    QTest::addColumn<QString>("leitor");
    // What the card reader does once "APRESENTE A COMANDA NO LEITOR" shows.
    QTest::newRow("número e Enter") << QStringLiteral("enter");
    QTest::newRow("nada até o limite") << QStringLiteral("nada");
    QTest::newRow("Enter depois de retirar o prato") << QStringLiteral("retirar");
}

// The three rows share the path up to the wait for the card and then end it differently: by a
// number, by the time limit, or by a number that comes when the plate has gone.
void TstPesagemController::comandaReutilizavel() {
    QFETCH(QString, leitor);
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarBalanca(0);
    c.salvarImpressora();
    // Reusable comandas are sent even with sending switched off.
    c.salvarComandas(EnumTipoComanda::comandaReutilizavel, false);
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    TemposPesagem tempos = temposTeste();
    // Short enough for the row that waits it out, yet long enough for the other two to act before
    // it ends.
    tempos.limiteComanda = std::chrono::milliseconds(2500);
    PesagemController &controller = c.criar(tempos);
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
    QVERIFY((controller.fase() == FasePesagem::aguardandoComanda));
    // Started a little after the wait itself began, so it measures slightly less than the full
    // 2500 ms. The check below therefore asks for 2300.
    QElapsedTimer relogio;
    relogio.start();

    if (leitor == QLatin1String("enter")) {
        for (const QChar digito : QStringLiteral("15")) {
            controller.digitarComanda(digito);
        }
        controller.confirmarLeituraDaComanda();
        QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
        // The comanda number goes out as text, just as it was typed, and not as a JSON number.
        QCOMPARE(nuvem.atendimentos().first().value(QStringLiteral("numeroAtendimento")),
                 QJsonValue(QStringLiteral("15")));
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
        // Reusable comandas are never printed.
        QTest::qWait(200);
        QCOMPARE(c.impressora.conexoes, 0);
        // Unlike the printed path there is no aguardeImpressao: the wait for the card leads
        // directly to the send.
        QCOMPARE(
            aPartirDe(c.estados, EnumStatusPesagem::leituraComanda),
            (QList<EnumStatusPesagem>{EnumStatusPesagem::leituraComanda, EnumStatusPesagem::aguarde,
                                      EnumStatusPesagem::retireOPrato}));
    } else if (leitor == QLatin1String("nada")) {
        // A number is present but Enter never comes. It must not be sent when the limit is
        // reached, and it must not stay behind for the next customer.
        controller.pesagem()->setNumeroComanda(QStringLiteral("7"));
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
        // Dropped at the limit, not before it.
        QVERIFY2(relogio.elapsed() >= 2300, qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(controller.pesagem()->numeroComanda(), QString());
        QCOMPARE((controller.fase() == FasePesagem::aguardandoComanda), false);
        QVERIFY(nuvem.atendimentos().isEmpty());
    } else {
        c.balanca.setPeso(0);
        // The empty scale clears the weight but not the comanda wait.
        QTRY_COMPARE_WITH_TIMEOUT(controller.pesagem()->peso(), 0.0, kLimite);
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::leituraComanda));
        QVERIFY((controller.fase() == FasePesagem::aguardandoComanda));
        // With nothing on the scale and a tare of 0, the weight is equal to the tare. The
        // confirmed card therefore ends in the tare error instead of a sale of 0 kg.
        controller.digitarComanda(QLatin1Char('8'));
        controller.confirmarLeituraDaComanda();
        QTRY_COMPARE_WITH_TIMEOUT(
            controller.status(), EnumStatusPesagem(EnumStatusPesagem::erroPesagemComTara), kLimite);
        // No plate is there to be lifted, so the error has to leave the screen by itself.
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
        QVERIFY(nuvem.atendimentos().isEmpty());
    }
}

// A second plate settles while the first plate's comanda is awaited: the first wait ends unsent,
// the card read afterwards sends the second plate once, with its own weight.
void TstPesagemController::segundoPratoDuranteEsperaDaComanda() {
    // Both plates are shown on one controller with a single card at the end, so the cloud must
    // hold one service with the weight of the second plate.
    CenarioPesagem c;
    Nuvem nuvem;
    // A limit the first wait cannot reach while the plates are swapped, even on a slow run.
    TemposPesagem tempos = temposTeste();
    tempos.limiteComanda = std::chrono::milliseconds(8000);
    QVERIFY(c.ligar(EnumTipoComanda::comandaReutilizavel, tempos));
    PesagemController &controller = *c.controller;

    // Both priced by the kilo (under the free-buffet price).
    c.balanca.setPeso(0.3);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
    c.balanca.setPeso(0);
    // Waiting for zero makes sure that the loop saw the first plate leave. Otherwise the change
    // from 0.3 to 0.6 could look like one plate still settling.
    QTRY_COMPARE_WITH_TIMEOUT(controller.pesagem()->peso(), 0.0, kLimite);
    // Clears the history so that the statuses found from here on belong to the second plate.
    c.estados.clear();
    // 0.6 kg costs 35.94, still under 45.00, so the service carries the weight as its quantity and
    // shows which plate was sold.
    c.balanca.setPeso(0.6);
    QTRY_VERIFY_WITH_TIMEOUT(contem(c.estados, EnumStatusPesagem::aguardePesagem), kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
    // The status is the same for both plates; the weight proves that the second one is now the
    // plate being sold.
    QTRY_COMPARE_WITH_TIMEOUT(controller.pesagem()->peso(), 0.6, kLimite);
    // The first wait was still running when the second plate settled.
    QVERIFY2(!contem(c.estados, EnumStatusPesagem::coloqueOPrato),
             qPrintable(c.nomes().join(QLatin1Char(' '))));

    for (const QChar digito : QStringLiteral("15")) {
        controller.digitarComanda(digito);
    }
    controller.confirmarLeituraDaComanda();
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
    // Both waits have looked again by now.
    QTest::qWait(400);
    const QList<QJsonObject> enviados = nuvem.atendimentos();
    // One card gives one service: the wait that was replaced must not wake up and send the first
    // plate as well.
    QCOMPARE(enviados.size(), 1);
    QCOMPARE(enviados.first().value(QStringLiteral("qtd")).toDouble(), 0.6);
    QCOMPARE(enviados.first().value(QStringLiteral("numeroAtendimento")),
             QJsonValue(QStringLiteral("15")));
}

// A card passed while the plate settles, or before it, is not the sale's comanda.
void TstPesagemController::cartaoLidoAntesDaEspera() {
    CenarioPesagem c;
    Nuvem nuvem;
    QVERIFY(c.ligar(EnumTipoComanda::comandaReutilizavel));
    PesagemController &controller = *c.controller;

    // This card is read at rest, with no sale open. It uses other digits than the real one, so a
    // leftover would show in the number sent.
    for (const QChar digito : QStringLiteral("99")) {
        controller.digitarComanda(digito);
    }
    controller.confirmarLeituraDaComanda();
    QVERIFY(!(controller.fase() == FasePesagem::aguardandoComanda));
    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
    // The number is empty when the wait begins, so the digits typed next do not follow the earlier
    // ones.
    QCOMPARE(controller.pesagem()->numeroComanda(), QString());
    for (const QChar digito : QStringLiteral("15")) {
        controller.digitarComanda(digito);
    }
    controller.confirmarLeituraDaComanda();
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    // Exactly 15, and neither 99 nor 9915.
    QCOMPARE(nuvem.atendimentos().first().value(QStringLiteral("numeroAtendimento")),
             QJsonValue(QStringLiteral("15")));
}

// The plate is lifted while its service is still being sent: once sent, the screen asks for the
// next plate instead of staying on "RETIRE O PRATO" with nothing on the scale.
void TstPesagemController::fasesDeUmaVenda_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QList<FasePesagem>>("fases");
    using enum FasePesagem::Valor;
    QTest::newRow("comanda impressa")
        << int(EnumTipoComanda::comandaImpressa)
        << QList<FasePesagem>{pesando, vendendo, enviando, mostrandoResultado, aguardandoPrato};
    QTest::newRow("comanda reutilizável")
        << int(EnumTipoComanda::comandaReutilizavel)
        << QList<FasePesagem>{pesando,  vendendo,           aguardandoComanda, vendendo,
                              enviando, mostrandoResultado, aguardandoPrato};
}

// One plate from the scale to the back-end and off the scale again, phase by phase.
void TstPesagemController::fasesDeUmaVenda() {
    QFETCH(int, tipo);
    QFETCH(QList<FasePesagem>, fases);
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda(EnumTipoComanda::Valor(tipo)), true,
                      VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar();
    QList<FasePesagem> vistas;
    connect(&controller, &PesagemController::faseMudou, this,
            [&vistas](FasePesagem fase) { vistas << fase; });
    QCOMPARE(controller.fase(), FasePesagem::carregando);
    QVERIFY(!rodar(controller.load()));
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::aguardandoPrato, kLimite);
    QCOMPARE(vistas,
             (QList<FasePesagem>{FasePesagem::aguardandoBalanca, FasePesagem::aguardandoPrato}));
    vistas.clear();

    c.balanca.setPeso(0.5);
    if (tipo == EnumTipoComanda::comandaReutilizavel) {
        QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::aguardandoComanda, kLimite);
        controller.digitarComanda(QLatin1Char('3'));
        controller.confirmarLeituraDaComanda();
    }
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::mostrandoResultado, kLimite);
    QCOMPARE(nuvem.atendimentos().size(), 1);
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::aguardandoPrato, kLimite);
    QStringList nomes;
    for (const FasePesagem fase : std::as_const(vistas)) {
        nomes << fase.displayText();
    }
    QVERIFY2(vistas == fases, qPrintable(nomes.join(QLatin1Char(' '))));

    controller.dispose();
    QCOMPARE(controller.fase(), FasePesagem::descartado);
}

// A plate settles while the previous plate's service is still on its way: it is sold only
// once that send ended, with its own weight.
void TstPesagemController::novoPratoEsperaOEnvio() {
    CenarioPesagem c;
    Nuvem nuvem;
    // Far longer than lifting a plate and settling the next, even on a slow run.
    nuvem.atrasoEnvio = std::chrono::milliseconds(6000);
    QVERIFY(c.ligar(EnumTipoComanda::comandaImpressa));
    PesagemController &controller = *c.controller;

    c.balanca.setPeso(0.5);
    // The post has arrived, but its answer is 6 seconds away: from here on the first send is in
    // progress.
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    QElapsedTimer relogio;
    relogio.start();
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.pesagem()->peso(), 0.0, kLimite);
    c.estados.clear();
    c.balanca.setPeso(0.6);
    QTRY_VERIFY_WITH_TIMEOUT(contem(c.estados, EnumStatusPesagem::retireOPrato), kLimite);
    // Under 5 of the 6 seconds have passed, so the first answer cannot have come yet. This makes
    // the next checks meaningful on a slow machine too.
    QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
    // The second plate is stable and the first send still runs: nothing more is sent.
    QCOMPARE(controller.fase(), FasePesagem::enviando);
    // Gives a premature second send time to show up before the services are counted again.
    QTest::qWait(300);
    QCOMPARE(nuvem.atendimentos().size(), 1);

    // The second post has to wait for the rest of the first delay, so this wait gets a larger
    // limit than kLimite.
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 2, 15000);
    QCOMPARE(nuvem.atendimentos().last().value(QStringLiteral("qtd")).toDouble(), 0.6);
    // The second service is answered 6 seconds late as well, so the result takes about that long
    // to appear.
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::mostrandoResultado, 15000);
}

// The scale and the send run side by side: the loop must notice the empty scale during the send
// without losing the sale that is on its way.
void TstPesagemController::pratoRetiradoDuranteOEnvio() {
    CenarioPesagem c;
    Nuvem nuvem;
    // Long enough for the scale to report the lifted plate before the answer comes.
    nuvem.atrasoEnvio = std::chrono::milliseconds(2500);
    QVERIFY(c.ligar(EnumTipoComanda::comandaImpressa));
    PesagemController &controller = *c.controller;

    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguarde),
                              kLimite);
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    // The empty scale is seen while the service is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(controller.pesagem()->peso(), 0.0, kLimite);
    // The ticket needs the number from the cloud's answer, so nothing can be printed yet.
    QVERIFY(c.impressora.recebido.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!c.impressora.recebido.isEmpty(), kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    // Watches a little longer, because a late end of the send could still put "RETIRE O PRATO"
    // back on the screen of an empty scale.
    QTest::qWait(700);
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato));
    // The sale kept its weight although the scale was emptied meanwhile.
    QCOMPARE(nuvem.atendimentos().first().value(QStringLiteral("qtd")).toDouble(), 0.5);
}

// The printer is asked for its status before a printed comanda's sale and takes its time to say
// nothing (800 ms): a plate lifted meanwhile, seen at once, is sold with the weight it was priced
// at, as one lifted during the send.
void TstPesagemController::pratoRetiradoDuranteAConsultaDaImpressora() {
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    ImpressoraConfigEntity impressora = *ImpressoraConfigService().getFirst();
    impressora.consultarStatus = true;
    ImpressoraConfigService().saveOrUpdate(impressora);
    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::aguardeImpressao), kLimite);
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    QCOMPARE(nuvem.atendimentos().first().value(QStringLiteral("qtd")).toDouble(), 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    QTest::qWait(300);
    QCOMPARE(nuvem.atendimentos().size(), 1);
}

// The cloud takes the service and never answers: at the request limit the screen leaves
// "Aguarde..." for the sending error the cloud path shows (its text in red), nothing is printed,
// and the next plate is a new weighing.
void TstPesagemController::nuvemSemRespostaNoEnvio() {
    CenarioPesagem c;
    Nuvem nuvem;
    nuvem.envioSemResposta = true;
    // Shortens the cloud's request limit to 800 ms. It has to be registered before ligar makes the
    // controller and its back-end.
    c.raiz->addInstance(std::make_shared<OrbeCloudApi::Limites>(OrbeCloudApi::Limites{800ms}));
    QVERIFY(c.ligar(EnumTipoComanda::comandaImpressa));
    PesagemController &controller = *c.controller;
    QSignalSpy enviados(&controller, &PesagemController::atendimentoEnviado);

    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    // No error before the limit: a request that is merely slow looks the same as a normal send.
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguarde));
    QVERIFY(!controller.hasError());
    QElapsedTimer relogio;
    relogio.start();
    QTRY_VERIFY_WITH_TIMEOUT(controller.hasError(), kLimite);
    // Well above the 800 ms limit, to allow for a slow run, and well below kLimite, so the error
    // must come from the shortened limit.
    QVERIFY2(relogio.elapsed() < 3000, qPrintable(QString::number(relogio.elapsed())));
    // In the station's words, not Qt's "Socket operation timed out".
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()),
             QStringLiteral("O SERVIDOR DA NUVEM NÃO RESPONDEU A TEMPO. VERIFIQUE A CONEXÃO COM A "
                            "INTERNET."));
    QCOMPARE(PesagemPage::corStatus(controller.status(), controller.hasError()).rgba(), 0xFFF44336);
    // One message: the sending-error state, no longer "Aguarde...", with the cloud's own text.
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::erroEnvioAtendimento));
    // A send that failed is not told as stored.
    QCOMPARE(enviados.size(), 0);
    // The cloud may have stored it: the key went along, and the cashier is told to check.
    const QByteArray chave = nuvem.servidor.requisicoes().last().header("Idempotency-Key");
    // The length of a UUID written with hyphens and without braces.
    QCOMPARE(chave.size(), 36);
    // The notice has to let the cashier find the sale, so it gives the kind of comanda, the
    // weight, the value (0.5 kg × 59.90 = 29.95) and the time. The time varies, so only the text
    // on both sides of it is compared.
    const QString aviso = controller.avisoVenda();
    QVERIFY2(aviso.startsWith(QStringLiteral("Venda não confirmada: comanda impressa, ") +
                              FormatUtils::numberFormat(0.5) + QStringLiteral(" kg, ") +
                              FormatUtils::money(29.95) + QStringLiteral(" às ")) &&
                 aviso.endsWith(QStringLiteral(". Confira no caixa.")),
             qPrintable(aviso));
    // Logged once and in the same words, so the notice can still be found when the screen has
    // moved on.
    QTRY_COMPARE_WITH_TIMEOUT(c.entradasNoLog(aviso), 1, kLimite);

    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    QVERIFY(!controller.hasError());
    QTest::qWait(300);
    // With no confirmed service there is no number, so the printer was not even contacted.
    QCOMPARE(c.impressora.conexoes, 0);
    // The notice outlives the plate, and the next weighing's load, until the settings take it.
    QCOMPARE(controller.avisoVenda(), aviso);
    // A new weighing screen (a restart, the settings left) finds it in the journal.
    const auto reabrir = [&c]() -> PesagemController & {
        // The old controller is disposed of and destroyed before its module, and only then is a
        // new one made. References taken before a call to this lambda are dead afterwards, which
        // is why each new controller gets its own name below.
        c.controller->dispose();
        c.controller.reset();
        c.modulo.reset();
        return c.criar();
    };
    PesagemController &outro = reabrir();
    QVERIFY(!rodar(outro.load()));
    QCOMPARE(outro.avisoVenda(), aviso);
    // Closes the doubtful sales in the journal. The controller made next must then start without a
    // notice.
    DiarioVendas::fecharIncertas();
    PesagemController &terceiro = reabrir();
    QVERIFY(!rodar(terceiro.load()));
    QVERIFY(terceiro.avisoVenda().isEmpty());
}

// The journal a station finds at start, with the plate of that sale still on the scale: a stored
// sale is not sold again (a printed one's ticket offered), one the cloud cannot confirm is told
// and not sold again, and another plate sells as usual.
void TstPesagemController::vendaDoDiarioNoInicio_data() {
    // The sale in the journal is one of 0.5 kg. The rows vary how far it got and which plate is on
    // the scale when the station starts.
    QTest::addColumn<int>("situacao");
    QTest::addColumn<double>("prato");
    QTest::addColumn<bool>("vendidoDeNovo");
    QTest::addColumn<bool>("reimpressao");
    QTest::addColumn<bool>("aviso");
    const int enviando = int(SituacaoVenda::enviando), registrada = int(SituacaoVenda::registrada),
              concluida = int(SituacaoVenda::concluida);
    QTest::newRow("stored and printed, same plate") << concluida << 0.5 << false << false << false;
    // registrada without concluida means that the service was stored but the ticket was not
    // confirmed, so the ticket has to be offered.
    QTest::newRow("stored, ticket lost, same plate") << registrada << 0.5 << false << true << false;
    QTest::newRow("cloud send without answer, same plate")
        << enviando << 0.5 << false << false << true;
    // 0.6 kg does not match the 0.5 kg in the journal, so this is another customer's plate and
    // must be sold at once.
    QTest::newRow("stored, another plate") << concluida << 0.6 << true << false << false;
}

// The journal is filled by hand, as if an earlier run had been cut off, and a controller is then
// started on it. The printer stays untouched in the rows where the plate is recognised: an old
// ticket is offered and not printed unasked.
void TstPesagemController::vendaDoDiarioNoInicio() {
    QFETCH(int, situacao);
    QFETCH(double, prato);
    QFETCH(bool, vendidoDeNovo);
    QFETCH(bool, reimpressao);
    QFETCH(bool, aviso);
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);

    VendaPendente venda;
    venda.atendimento.produto =
        ProdutoEntity{QStringLiteral("Buffet por quilo"), 59.9, QStringLiteral("2"), 3};
    venda.atendimento.peso = 0.5;
    venda.atendimento.qtd = 0.5;
    // 0.5 kg × 59.90, the same as a plate of this weight would cost now.
    venda.atendimento.precoFinal = 29.95;
    venda.atendimento.avulso = true;
    venda.atendimento.codigoPedido = QStringLiteral("6a1d2c3e-0000-1000-8000-000000000003");
    venda.aplicativo = VinculacaoAplicativoEnum::orbe;
    venda.tipoComanda = EnumTipoComanda::comandaImpressa;
    venda.dataHora = QDateTime::currentDateTime();
    // Written before the controller is made, because the journal is read at the start.
    DiarioVendas::abrir(venda);
    // A sale that has just been opened is already in the enviando state, so only the later states
    // need to be marked, together with the number the cloud would have given.
    if (SituacaoVenda(situacao) != SituacaoVenda::enviando) {
        AtendimentoEntity numerado = venda.atendimento;
        numerado.numeroAtendimento = QStringLiteral("#77");
        DiarioVendas::marcar(venda.codigo(), SituacaoVenda(situacao), numerado);
    }

    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));
    QCOMPARE(controller.podeReimprimir(), reimpressao);
    if (reimpressao) {
        QCOMPARE(controller.comandaNaoImpressa(),
                 QStringLiteral("Atendimento #77 registrado, mas a comanda não foi impressa"));
    }
    // Checked before any plate is on the scale: the notice and the offer come from the journal
    // alone.
    QCOMPARE(!controller.avisoVenda().isEmpty(), aviso);
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    c.balanca.setPeso(prato);
    if (vendidoDeNovo) {
        QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
        return;
    }
    // The plate is recognised as the one already sold, so the loop shows its result without any
    // send.
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::mostrandoResultado, kLimite);
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::retireOPrato));
    QTest::qWait(300);
    QVERIFY(nuvem.atendimentos().isEmpty());
    QCOMPARE(c.impressora.conexoes, 0);

    // Lifted: the next plate, of the same weight, is a new customer's.
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    // The match holds for one plate only. Once the scale has been empty, the same 0.5 kg is a new
    // sale.
    c.balanca.setPeso(prato);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    // Selling another plate does not settle the doubtful sale, so its notice must still be there.
    QCOMPARE(!controller.avisoVenda().isEmpty(), aviso);
}

// At its default settings ("Rápida", sleep 100 ms) a polled scale's plate is priced well within
// a second of coming to rest and the station is ready for the next plate as soon as it is
// lifted. The times are bounded generously (a loaded machine runs the same cycle slower); what
// does not depend on the load is how many answers it took: the equal readings that span 400 ms
// at a request at most every 100 ms, and two empty answers.
void TstPesagemController::rapidaPrecificaELiberaLogo() {
    CenarioPesagem c;
    Nuvem nuvem;
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    balanca.balancaConfig.porta = c.balanca.link();
    QCOMPARE(balanca.balancaConfig.estabilizacao, EnumEstabilizacao::rapida);
    QCOMPARE(balanca.balancaConfig.sleep, 100);
    BalancaConfigService().saveOrUpdate(balanca);
    c.salvarImpressora();
    c.salvarComandas(EnumTipoComanda::comandaReutilizavel, true);
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar(temposDaBalanca());
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    Cronometro cronometro(c.balanca, controller);

    QList<qint64> precificados;
    QList<qint64> liberados;
    for (int prato = 0; prato < 5; ++prato) {
        // Put down: the scale says it moves for a while.
        c.balanca.setPeso(0.4 + 0.05 * prato);
        c.balanca.setCondicao(SimuladorBalanca::Condicao::instavel);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::aguardePesagem), kLimite);
        QTest::qWait(300);
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguardePesagem));

        const qint64 emRepouso = cronometro.agora();
        c.balanca.setCondicao(SimuladorBalanca::Condicao::normal);
        QTRY_VERIFY_WITH_TIMEOUT(
            cronometro.quando(EnumStatusPesagem::leituraComanda, emRepouso) >= 0, kLimite);
        const qint64 precificado = cronometro.quando(EnumStatusPesagem::leituraComanda, emRepouso);
        precificados << precificado - emRepouso;
        // The price of this plate is on screen.
        QCOMPARE(controller.pesagem()->peso(), 0.4 + 0.05 * prato);
        QVERIFY(controller.pesagem()->valorVenda() > 0);
        // Readings at most every 100 ms: five span the 400 ms (six if a timer came early), and
        // fewer when a busy machine spaces them more.
        const EstabilizadorPeso &estabilizador = controller.estabilizadorPeso();
        QVERIFY2(estabilizador.leiturasDoUltimoPeso() >= 3 &&
                     estabilizador.leiturasDoUltimoPeso() <= 6,
                 qPrintable(QString::number(estabilizador.leiturasDoUltimoPeso())));
        QVERIFY(estabilizador.faixaDoUltimoPeso() >= std::chrono::milliseconds(400));
        QVERIFY2(cronometro.pedidosEntre(emRepouso, precificado) <= 7,
                 qPrintable(QString::number(cronometro.pedidosEntre(emRepouso, precificado))));

        controller.digitarComanda(QChar(u'1' + prato));
        controller.confirmarLeituraDaComanda();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);

        const qint64 retirado = cronometro.agora();
        c.balanca.setPeso(0);
        QTRY_VERIFY_WITH_TIMEOUT(cronometro.quando(EnumStatusPesagem::coloqueOPrato, retirado) >= 0,
                                 kLimite);
        const qint64 pronto = cronometro.quando(EnumStatusPesagem::coloqueOPrato, retirado);
        liberados << pronto - retirado;
        QVERIFY2(cronometro.pedidosEntre(retirado, pronto) <= 4,
                 qPrintable(QString::number(cronometro.pedidosEntre(retirado, pronto))));
    }
    qInfo() << "precificado (ms):" << precificados << "pronto (ms):" << liberados;
    QCOMPARE(nuvem.atendimentos().size(), 5);
    for (int prato = 0; prato < 5; ++prato) {
        QCOMPARE(nuvem.atendimentos()[prato].value(QStringLiteral("qtd")).toDouble(),
                 0.4 + 0.05 * prato);
        // The old rule took about 2.5 s to price and 3 s more to be ready.
        QVERIFY2(precificados[prato] < 2000, qPrintable(QString::number(precificados[prato])));
        QVERIFY2(liberados[prato] < 1500, qPrintable(QString::number(liberados[prato])));
        // Never before the 400 ms the equal readings must span.
        QVERIFY2(precificados[prato] >= 400, qPrintable(QString::number(precificados[prato])));
    }
    QVERIFY2(mediana(precificados) < 1200, qPrintable(QString::number(mediana(precificados))));
}

// A Urano printer-style line without "*" gives a weight the scale itself calls moving: however
// long it lasts, the plate is not priced; once the scale marks it stable, it is. The station's
// status counts the empty scale's zero as a reading of the scale, a moving weight not.
void TstPesagemController::rapidaNuncaVendeEmMovimento() {
    CenarioPesagem c;
    Nuvem nuvem;
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    balanca.balancaConfig.porta = c.balanca.link();
    balanca.balancaConfig.modeloBalanca = EnumModeloBalanca::urano;
    BalancaConfigService().saveOrUpdate(balanca);
    c.balanca.setFormato(SimuladorBalanca::Formato::uranoImpressora);
    c.salvarImpressora();
    c.salvarComandas(EnumTipoComanda::comandaReutilizavel, true);
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar(temposDaBalanca());
    QSignalSpy vendas(&controller, &PesagemController::vendaIniciada);
    QSignalSpy leituras(&controller, &PesagemController::leituraRecebida);
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);
    QTRY_VERIFY_WITH_TIMEOUT(leituras.size() >= 2, kLimite);

    c.balanca.setPeso(0.65);
    c.balanca.setCondicao(SimuladorBalanca::Condicao::instavel);
    QVERIFY(!c.balanca.quadro().contains('*'));
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::aguardePesagem), kLimite);
    // From the first moving answer on, every answer is a moving one.
    const int lidas = leituras.size();
    const int pedidos = c.balanca.pedidosRecebidos();
    // Many times the 400 ms, and many answers of the same weight.
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.pedidosRecebidos() >= pedidos + 15, kLimite);
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguardePesagem));
    QCOMPARE(vendas.size(), 0);
    QCOMPARE(leituras.size(), lidas);
    QCOMPARE(controller.pesagem()->peso(), 0.0);

    c.balanca.setCondicao(SimuladorBalanca::Condicao::normal);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
    QCOMPARE(vendas.size(), 1);
    QCOMPARE(controller.pesagem()->peso(), 0.65);
    QVERIFY(leituras.size() > lidas);
}

// "Como a balança antiga" is the rule of before, chosen in the stored settings: a request every
// 500 ms, six equal readings, and a lifted plate seen only after 3 s without a weight.
void TstPesagemController::comoBalancaAntigaMantemARegra() {
    CenarioPesagem c;
    Nuvem nuvem;
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    balanca.balancaConfig.porta = c.balanca.link();
    balanca.balancaConfig.estabilizacao = EnumEstabilizacao::comoBalancaAntiga;
    BalancaConfigService().saveOrUpdate(balanca);
    c.salvarImpressora();
    c.salvarComandas(EnumTipoComanda::comandaImpressa, true);
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar(temposDaBalanca());
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);
    Cronometro cronometro(c.balanca, controller);

    const qint64 posto = cronometro.agora();
    c.balanca.setPeso(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, 15000);
    const qint64 vendido = cronometro.quando(EnumStatusPesagem::aguarde, posto);
    QVERIFY(vendido > posto);
    // Six readings, the first of the plate included, so at least six requests, 500 ms apart.
    QVERIFY2(cronometro.pedidosEntre(posto, vendido) >= 6,
             qPrintable(QString::number(cronometro.pedidosEntre(posto, vendido))));
    for (int i = 1; i < cronometro.pedidos.size(); ++i) {
        const qint64 intervalo = cronometro.pedidos[i] - cronometro.pedidos[i - 1];
        QVERIFY2(intervalo >= 480, qPrintable(QString::number(intervalo)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);

    // An empty scale's answers are silence to this rule: the plate counts as lifted 3 s after
    // the last answer that gave its weight.
    const qint64 retirado = cronometro.agora();
    c.balanca.setPeso(0);
    const qint64 ultimoPeso = cronometro.pedidos.last();
    QTest::qWait(1500);
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::retireOPrato));
    QTRY_VERIFY_WITH_TIMEOUT(cronometro.quando(EnumStatusPesagem::coloqueOPrato, retirado) >= 0,
                             kLimite);
    const qint64 pronto = cronometro.quando(EnumStatusPesagem::coloqueOPrato, retirado);
    QVERIFY2(pronto - ultimoPeso > 3000, qPrintable(QString::number(pronto - ultimoPeso)));
    QCOMPARE(nuvem.atendimentos().size(), 1);
}

void TstPesagemController::pausadoNaoEnvia() {
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar();
    QSignalSpy enviados(&controller, &PesagemController::atendimentoEnviado);
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);

    // The settings are open: a weighing that completes meanwhile is neither sent nor printed.
    controller.pausarLeitura();
    c.balanca.setPeso(0.5);
    // The screen still goes through its usual statuses during a pause, so a look at the screen
    // alone does not tell whether anything was sent.
    QTRY_VERIFY_WITH_TIMEOUT(contem(c.estados, EnumStatusPesagem::aguarde), kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
    QTest::qWait(300);
    QVERIFY(nuvem.atendimentos().isEmpty());
    QCOMPARE(c.impressora.conexoes, 0);
    // A weighing skipped by the pause must not be announced as a sale either.
    QCOMPARE(enviados.size(), 0);

    // Resumed, the next plate is sold.
    controller.retomarLeitura();
    // The plate weighed during the pause has to leave first. It is not sold afterwards, so the 0.6
    // kg below must be the only service.
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    c.balanca.setPeso(0.6);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    QTRY_COMPARE_WITH_TIMEOUT(enviados.size(), 1, kLimite);
}

void TstPesagemController::portaAutomaticaPrimeiroPesoNaoVendido() {
    CenarioPesagem c;
    Nuvem nuvem;
    // The simulator's terminal is the only port on offer. Installed before load(), because the
    // search for the port starts there.
    SerialPlugin::setInstance(std::make_unique<PortasDeTeste>(QStringList{c.balanca.link()}));
    c.salvarBalanca(0, BalancaConfig::textoPortaAutomatica);
    c.salvarImpressora();
    c.salvarComandas(EnumTipoComanda::comandaImpressa, true);
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    // The weight is already on the scale at the start: an automatic port is confirmed by a weight,
    // and an empty scale would leave the search waiting.
    c.balanca.setPeso(0.5);
    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));

    // The weight that proved the port is not sold.
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::portaDetectadaRetireOPeso),
                              kLimite);
    QVERIFY(controller.portaConfirmada());
    // Time for a wrongly sold test weight to reach the cloud before the test looks for it.
    QTest::qWait(300);
    QVERIFY(nuvem.atendimentos().isEmpty());
    QCOMPARE(c.impressora.conexoes, 0);

    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    c.balanca.setPeso(0.6);
    // The first real plate after the detection gives the first service; the size of 1 also shows
    // that the 0.5 kg was not sold late.
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    QVERIFY(qAbs(nuvem.atendimentos().first().value(QStringLiteral("qtd")).toDouble() - 0.6) <
            1e-9);
}

// Covers both ways to lose the scale, at the start and in the middle of the work. In each case
// plugging it back in must be enough, without a new load().
void TstPesagemController::balancaFalhandoRetentada() {
    CenarioPesagem c;
    Nuvem nuvem;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true, VinculacaoAplicativoEnum::orbe);
    c.balanca.desligar();
    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));

    // Unplugged at start: the port error in red, written to the log, tried again and again.
    QTRY_VERIFY_WITH_TIMEOUT(controller.hasError(), kLimite);
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()),
             TextosBalanca::erroPorta.toUpper());
    QCOMPARE(PesagemPage::corStatus(controller.status(), controller.hasError()).rgba(), 0xFFF44336);
    auto entradas = [&] { return c.entradasNoLog(TextosBalanca::erroPorta); };
    // The second entry shows that a retry has run and failed as well.
    QTRY_VERIFY_WITH_TIMEOUT(entradas() >= 2, kLimite);
    // A manual port never shows the detection status.
    QVERIFY(!contem(c.estados, EnumStatusPesagem::detectandoPortaAutomaticamente));

    // Plugged in: the next round clears the error and the weighing goes on.
    QVERIFY(c.balanca.religar());
    QTRY_VERIFY_WITH_TIMEOUT(!controller.hasError(), kLimite);
    QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato));
    c.balanca.setPeso(0.4);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);

    // Unplugged while monitoring: the same again.
    c.balanca.desligar();
    QTRY_VERIFY_WITH_TIMEOUT(controller.hasError(), kLimite);
    QVERIFY(c.balanca.religar());
    // Both conditions together: the error is gone and the port is really open, so the next weight
    // will be read.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.hasError() && c.balanca.clienteConectado(), kLimite);
    c.balanca.setPeso(0.45);
    // The first sale and this one: the interruption neither lost the new plate nor repeated the
    // old one.
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 2, kLimite);
}

void TstPesagemController::desligadaMostradaLogo_data() {
    QTest::addColumn<bool>("continua");
    QTest::newRow("consultada") << false;
    QTest::newRow("contínua") << true;
}

// A scale unplugged while monitoring is shown as disconnected at once, in the cable's words; back
// on another pseudo-terminal behind the same stored name, it is read again with no settings
// visit.
void TstPesagemController::desligadaMostradaLogo() {
    QFETCH(bool, continua);
    CenarioPesagem c;
    Nuvem nuvem;
    BalancaConfigEntity balanca = c.salvarBalanca(0);
    if (continua) {
        balanca.balancaConfig.leituraContinua = true;
        BalancaConfigService().saveOrUpdate(balanca);
        c.balanca.setModoContinuo(100);
    }
    c.salvarImpressora();
    c.salvarComandas(EnumTipoComanda::comandaImpressa, true);
    c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    PesagemController &controller = c.criar();
    QVERIFY(!rodar(controller.load()));
    QTRY_VERIFY_WITH_TIMEOUT(c.balanca.clienteConectado(), kLimite);
    c.balanca.setPeso(0.3);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 1, kLimite);
    c.balanca.setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::coloqueOPrato), kLimite);
    QVERIFY(!controller.hasError());

    const QString antigo = c.balanca.caminhoEscravo();
    QElapsedTimer relogio;
    relogio.start();
    c.balanca.desligar();
    QTRY_VERIFY_WITH_TIMEOUT(controller.hasError(), kLimite);
    const qint64 ate = relogio.elapsed();
    QCOMPARE(PesagemPage::textoDoErro(controller.mensagemErro()),
             ErroSistema::sistema(EIO, QStringLiteral("a porta serial")).toUpper());
    QVERIFY2(ate < kLimiteDesligada, qPrintable(QString::number(ate)));

    // The freed pseudo-terminal is taken (the system hands out the lowest free number), so the
    // scale comes back under another name.
    std::vector<std::unique_ptr<PseudoTerminal>> ocupantes;
    while (ocupantes.size() < 32 &&
           (ocupantes.empty() || ocupantes.back()->caminhoEscravo() != antigo)) {
        ocupantes.push_back(std::make_unique<PseudoTerminal>());
        QVERIFY(ocupantes.back()->valido());
    }
    QVERIFY(c.balanca.religar());
    QVERIFY(c.balanca.caminhoEscravo() != antigo);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.hasError() && c.balanca.clienteConectado(), kLimite);
    c.balanca.setPeso(0.45);
    QTRY_COMPARE_WITH_TIMEOUT(nuvem.atendimentos().size(), 2, kLimite);
}

void TstPesagemController::lojaTeste() {
    CenarioPesagem c;
    c.salvarRegistros(0, EnumTipoComanda::comandaImpressa, true,
                      VinculacaoAplicativoEnum::lojaTeste);
    PesagemController &controller = c.criar();
    QList<double> pesos;
    // The weight is read at the moment the status changes, because the cycle clears it shortly
    // afterwards. Comparing with the previous status keeps other screen changes from adding the
    // same weighing twice.
    connect(&controller, &PesagemController::telaMudou, this,
            [&, anterior = controller.status()]() mutable {
                if (controller.status() != anterior &&
                    controller.status() == EnumStatusPesagem::retireOPrato) {
                    pesos << controller.pesagem()->peso();
                }
                anterior = controller.status();
            });
    QVERIFY(!rodar(controller.load()));
    QVERIFY(!controller.hasError());

    // A simulated weighing every two waits, shown and then cleared; nothing sent or printed.
    QTRY_VERIFY_WITH_TIMEOUT(pesos.size() >= 3, kLimite);
    for (const double peso : pesos) {
        QVERIFY2(peso >= 0 && peso <= 0.499, qPrintable(QString::number(peso)));
        // The weight has whole grams only: 0.123 comes back unchanged, while 0.1234 would come
        // back as 0.123 and fail.
        QCOMPARE(qRound(peso * 1000) / 1000.0, peso);
    }
    const QList<EnumStatusPesagem> ciclo = aPartirDe(c.estados, EnumStatusPesagem::retireOPrato);
    QVERIFY(ciclo.size() >= 4);
    // One full turn and the start of the next: the plate is shown, cleared, weighed and shown
    // again.
    QCOMPARE(ciclo.mid(0, 4), (QList<EnumStatusPesagem>{
                                  EnumStatusPesagem::retireOPrato,
                                  EnumStatusPesagem::coloqueOPrato,
                                  EnumStatusPesagem::aguardePesagem,
                                  EnumStatusPesagem::retireOPrato,
                              }));
    // Both devices are configured and available, yet the simulated weighings must not touch them.
    QCOMPARE(c.balanca.pedidosRecebidos(), 0);
    QCOMPARE(c.impressora.conexoes, 0);
}

void TstPesagemController::disposeEmEspera_data() {
    QTest::addColumn<QString>("onde");
    QTest::newRow("abrindo a porta") << QStringLiteral("abrindo");
    QTest::newRow("esperando a comanda") << QStringLiteral("comanda");
    QTest::newRow("enviando o atendimento") << QStringLiteral("envio");
    QTest::newRow("esperando nova tentativa") << QStringLiteral("tentativa");
    QTest::newRow("loja de testes") << QStringLiteral("loja");
}

// Brings the controller to one particular wait, disposes of it there and checks that nothing moves
// any more. Afterwards the object itself is destroyed while its tasks may still be asleep.
void TstPesagemController::disposeEmEspera() {
    QFETCH(QString, onde);
    CenarioPesagem c;
    Nuvem nuvem;
    // Keeps the send open long enough for dispose() to fall in the middle of it. It has no effect
    // in the rows that send nothing.
    nuvem.atrasoEnvio = std::chrono::milliseconds(600);
    c.salvarBalanca(0);
    c.salvarImpressora();
    c.salvarComandas(onde == QLatin1String("comanda") ? EnumTipoComanda::comandaReutilizavel
                                                      : EnumTipoComanda::comandaImpressa,
                     true);
    c.salvarVinculacao(onde == QLatin1String("loja") ? VinculacaoAplicativoEnum::lojaTeste
                                                     : VinculacaoAplicativoEnum::orbe);
    TemposPesagem tempos = temposTeste();
    // Lengthens the pause between two tries at the port, so the "tentativa" row is disposed of
    // during that pause.
    tempos.esperaAposErro = std::chrono::milliseconds(600);
    if (onde == QLatin1String("tentativa")) {
        c.balanca.desligar();
    }
    PesagemController &controller = c.criar(tempos);
    QVERIFY(!rodar(controller.load()));

    // The "abrindo" row has no branch here: dispose() follows load() directly, while the port is
    // still being opened.
    if (onde == QLatin1String("comanda")) {
        c.balanca.setPeso(0.5);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::leituraComanda), kLimite);
    } else if (onde == QLatin1String("envio")) {
        c.balanca.setPeso(0.5);
        // The first request fetched the products, so the second is the service, now waiting for
        // its delayed answer.
        QTRY_COMPARE_WITH_TIMEOUT(nuvem.servidor.requisicoes().size(), 2, kLimite);
        QCOMPARE(controller.status(), EnumStatusPesagem(EnumStatusPesagem::aguarde));
    } else if (onde == QLatin1String("tentativa")) {
        QTRY_VERIFY_WITH_TIMEOUT(controller.hasError(), kLimite);
        // The scale is back, so a retry that survived the disposal would succeed and show up as a
        // connected client below.
        QVERIFY(c.balanca.religar());
    } else if (onde == QLatin1String("loja")) {
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                                  EnumStatusPesagem(EnumStatusPesagem::retireOPrato), kLimite);
    }

    controller.dispose();
    // A second call must be accepted and change nothing.
    controller.dispose();
    QVERIFY(controller.descartado());
    const qsizetype estados = c.estados.size();
    // Longer than both 600 ms delays, so the pending answer or the next try would have come due by
    // now.
    QTest::qWait(900);
    // Nothing moved after disposal, and the port is closed (and stays closed).
    QCOMPARE(c.estados.size(), estados);
    QVERIFY(!c.balanca.clienteConectado());
    if (onde == QLatin1String("comanda")) {
        // A card read after the disposal must not finish the sale that was waiting for it.
        controller.digitarComanda(QLatin1Char('4'));
        controller.confirmarLeituraDaComanda();
        QTest::qWait(300);
        QVERIFY(nuvem.atendimentos().isEmpty());
    }
    // Gone while tasks may still sleep: they wake to nothing (ASan would see any touch).
    c.controller.reset();
    // The tasks that were asleep get time to wake up after the controller has been destroyed.
    QTest::qWait(800);
    if (onde == QLatin1String("envio")) {
        // The service already reached the back-end and finishes its own sale.
        QCOMPARE(nuvem.atendimentos().size(), 1);
    }
}

// The service is made while no record exists and then asked for each of its operations. They must
// report the missing link as an error, except dispose(), which has nothing to close and ends
// normally.
void TstPesagemController::servicoSemVinculacao() {
    CenarioPesagem c;
    c.salvarComandas(EnumTipoComanda::comandaImpressa, true);
    const std::shared_ptr<IPesagemService> servico = c.injector().get<IPesagemService>();
    // Chosen once: a record stored afterwards does not change the answer.
    c.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
    const auto produtos = rodar(servico->buscarProduto());
    QVERIFY(produtos.erro);
    QCOMPARE(mensagemDoErro(produtos.erro), QStringLiteral("Vinculação não configurada"));
    // Empty arguments will do here, since the refusal comes from the missing link and not from
    // their contents.
    const auto envio =
        rodar(servico->enviarAtendimento(AtendimentoEntity{}, ImpressoraConfigEntity::novo()));
    QCOMPARE(mensagemDoErro(envio), QStringLiteral("Vinculação não configurada"));
    QCOMPARE(mensagemDoErro(rodar(servico->validarVinculacao(*c.vinculacaoService->getFirst()))),
             QStringLiteral("Vinculação não configurada"));
    QVERIFY(!rodar(servico->dispose()));
}

// The same call is made twice with a different answer from the cloud. Only a refusal may delete
// the stored record; a good answer must leave it alone.
void TstPesagemController::validarVinculacaoApagaORegistro() {
    CenarioPesagem c;
    Nuvem nuvem;
    const VinculacaoEntity salva = c.salvarVinculacao(VinculacaoAplicativoEnum::orbe);
    const std::shared_ptr<IPesagemService> servico = c.injector().get<IPesagemService>();

    QVERIFY(!rodar(servico->validarVinculacao(salva)));
    QVERIFY(c.vinculacaoService->getFirst().has_value());

    // From here on every request gets 401, which the service must take as the station no longer
    // being linked.
    nuvem.servidor.definirManipulador(
        [](const ServidorHttpTeste::Requisicao &) { return ApoioOrbe::resposta(401, ""); });
    const std::exception_ptr erro = rodar(servico->validarVinculacao(salva));
    QVERIFY(ehDoTipo<NaoVinculadoException>(erro));
    // Deleting the record is part of the call itself: once the error is out, the store must
    // already be empty.
    QVERIFY(!c.vinculacaoService->getFirst().has_value());
}

// The test class is defined in this .cpp and uses Q_OBJECT, so the file generated by moc has to be
// included after it, or its slots would not link.
QTEST_MAIN(TstPesagemController)
#include "tst_pesagem_controller.moc"
