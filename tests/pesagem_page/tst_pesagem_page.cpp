#include "autenticacao/autenticacao_page.h"
#include "comprovante/comprovante_service.h"
#include "core/router.h"
#include "guards/configuracao_route_guards.h"
#include "pesagem/pesagem_module.h"
#include "pesagem/pesagem_page.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "simulador_balanca/simulador_balanca.h"
#include "support/apoio_configuracao.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/dialogos_teste.h"
#include "support/impressora_captura.h"
#include "support/registros_teste.h"
#include "support/servidor_http_teste.h"
#include "theme/theme.h"
#include "utils/deployment_settings.h"

#include <QCoroTimer>
#include <QImage>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTcpServer>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

const QChar zwsp(0x200B);

// The password page as the route wiring will open it: records what the screen looked like.
struct Navegacao {
    int chamadas = 0;
    bool pausadaAoAbrir = false;
    bool algumDialogoAberto = true;
    bool terminou = false;
};

QCoro::Task<> navegar(Navegacao *navegacao, PesagemController *controller) {
    ++navegacao->chamadas;
    navegacao->pausadaAoAbrir = controller->leituraPausada();
    navegacao->algumDialogoAberto = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        navegacao->algumDialogoAberto |= qobject_cast<QDialog *>(w) && w->isVisible();
    }
    // The page stays open until its route is closed.
    co_await QCoro::sleepFor(100ms);
    navegacao->terminou = true;
}

// The routes of the application around the weighing module: its route with the guard, and a
// stand-in for the settings it redirects to.
class RaizTeste : public Module {
public:
    std::vector<Route> routes() const override {
        return {Route::module<PesagemModule>(QStringLiteral("/pesagem"),
                                             {ConfiguracaoRouteGuards::maker()}),
                Route::page(QStringLiteral("/configuracoes"), [](Injector &, const std::any &) {
                    auto *pagina = new QWidget;
                    pagina->setObjectName(QStringLiteral("configuracoes"));
                    return pagina;
                })};
    }
};

// A weighing station with a temporary data folder: real settings database, and the weighing
// route opened through the router in a 1280×720 window.
struct Estacao {
    PastaDadosTemporaria dir;
    std::shared_ptr<ComandasConfigService> comandasService =
        std::make_shared<ComandasConfigService>();
    QStackedWidget janela;
    std::unique_ptr<Router> router;
    std::shared_ptr<PesagemController> controller;

    ~Estacao() {
        fecharDialogosRestantes();
        controller.reset();
        router.reset();
        while (janela.count() > 0) {
            delete janela.widget(0);
        }
        // A loop disposed while asleep ends when its sleep ends; one still asleep when the
        // application goes away crashes it.
        QTest::qWait(esperaMock.count() + 300);
    }

    void salvarRegistros(std::optional<EnumTipoComanda> tipo, double tara) {
        BalancaConfigEntity balanca = BalancaConfigEntity::novo();
        balanca.tara = tara;
        BalancaConfigService().saveOrUpdate(balanca);
        ImpressoraConfigEntity impressora = ImpressoraConfigEntity::mock();
        ImpressoraConfigService().saveOrUpdate(impressora);
        ComandasConfigEntity comandas = ComandasConfigEntity::mock();
        comandas.tipo = tipo;
        comandasService->saveOrUpdate(comandas);
    }

    VinculacaoEntity salvarVinculacao(VinculacaoAplicativoEnum aplicativo, bool servidorLocal,
                                      std::optional<QString> host = std::nullopt,
                                      std::optional<QString> porta = std::nullopt) {
        return ::salvarVinculacao(aplicativo, std::move(host), std::move(porta),
                                  QStringLiteral("vinc-1"), servidorLocal);
    }

    // A station that weighs for real: the cloud application with its local server on loopback
    // (products, and service number 77 for every sale) and a Toledo scale simulated on a
    // pseudo-terminal, with the printer of `impressora` (an address nobody listens on, if
    // empty) and comandas of `tipo`. Started with ligarBalanca().
    std::unique_ptr<ServidorHttpTeste> servidorLocal;
    std::unique_ptr<SimuladorBalanca> balanca;

    void salvarEstacaoComBalanca(EnumTipoComanda tipo, const QString &impressora) {
        qputenv("QUILORA_ORBE_CLOUD_CHAVE", "chave-teste");
        DeploymentSettings::recarregar();
        servidorLocal = std::make_unique<ServidorHttpTeste>();
        servidorLocal->definirManipulador([](const ServidorHttpTeste::Requisicao &r) {
            if (r.metodo == "GET") {
                return ServidorHttpTeste::Resposta(
                    200, "OK",
                    R"({"produtoPesado":{"descricao":"Buffet kg","precoVenda":69.9,)"
                    R"("idProdutoVendido":11},"produtoLivre":{"descricao":"Buffet livre",)"
                    R"("precoVenda":49.9,"idProdutoVendido":12}})");
            }
            if (r.caminho.contains("QuiloraAtendimento")) {
                return ServidorHttpTeste::Resposta(200, "OK", R"({"numeroAtendimento":77})");
            }
            return ServidorHttpTeste::Resposta(200, "OK", "{}");
        });
        balanca = std::make_unique<SimuladorBalanca>();
        balanca->ligar();
        balanca->definirLink(dir.path() + QStringLiteral("/balanca"));
        salvarBalancaSimulada(balanca->link(), 0);
        ImpressoraConfigEntity printer = ImpressoraConfigEntity::novo();
        printer.habilitada = true;
        printer.tipoComunicacaoImpressora = EnumPrinterType::network;
        printer.ipComunicacao = impressora;
        printer.configuracao = EnumPrinterMode::modo2;
        ImpressoraConfigService().saveOrUpdate(printer);
        ComandasConfigEntity comandas = ComandasConfigEntity::novo();
        comandas.tipo = tipo;
        comandas.enviarAtendimento = true;
        comandasService->saveOrUpdate(comandas);
        salvarVinculacao(VinculacaoAplicativoEnum::orbe, true, QStringLiteral("127.0.0.1"),
                         QString::number(servidorLocal->porta()));
    }

    // Opens the page of a station saved by salvarEstacaoComBalanca, until the scale's port is
    // open and the screen asks for the plate.
    bool ligarBalanca() {
        criarPagina();
        return abrir() && QTest::qWaitFor(
                              [this] {
                                  return balanca->clienteConectado() &&
                                         controller->fase() == FasePesagem::aguardandoPrato;
                              },
                              10000);
    }

    // A plate on the scale until its comanda is asked for.
    bool pratoAteAComanda(double peso) {
        balanca->setPeso(peso);
        return QTest::qWaitFor(
            [this] { return controller->fase() == FasePesagem::aguardandoComanda; }, 10000);
    }

    // The test store's simulated weighing: slow enough that nothing changes under a check.
    static constexpr std::chrono::milliseconds esperaMock{1000};

    // The router of the window, with the short waits registered at its root.
    Router &rotas() {
        if (!router) {
            auto tempos = std::make_shared<TemposPesagem>();
            tempos->esperaMock = esperaMock;
            tempos->pausa = 50ms;
            // A comanda wait started by a test looks often and its refusal shows briefly.
            tempos->verificacaoComanda = 50ms;
            tempos->esperaErroPesagem = 200ms;
            janela.resize(1280, 720);
            router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
            router->injector().addInstance(tempos);
        }
        return *router;
    }

    PesagemPage &criarPagina() {
        const std::exception_ptr erro = rodar(rotas().navegar(QStringLiteral("/pesagem/")));
        if (erro) {
            qFatal("rota de pesagem: %s", qPrintable(mensagemDoErro(erro)));
        }
        auto *pagina = qobject_cast<PesagemPage *>(router->paginaAtual());
        if (!pagina) {
            qFatal("rota de pesagem sem a página de pesagem");
        }
        controller = pagina->controller();
        return *pagina;
    }

    // The window at another size, its page laid out to it.
    void redimensionar(QSize tamanho) {
        janela.resize(tamanho);
        QCoreApplication::sendPostedEvents();
        if (QWidget *pagina = janela.currentWidget()) {
            pagina->resize(tamanho);
        }
    }

    // Shows the page (which starts the load) and waits for the load to end. Outside the test
    // store the scale loop then reports the missing scale: that error is not the load's.
    bool abrir() {
        janela.show();
        return QTest::qWaitFor([this] { return !controller->loading(); }, 10000) &&
               controller->vinculacao().has_value() &&
               PesagemPage::textoDoErro(controller->mensagemErro()) !=
                   QStringLiteral("ERRO AO BUSCAR CONFIGURAÇÕES.");
    }
};

} // namespace

class TstPesagemPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void digitosSoComComandaReutilizavel_data();
    void digitosSoComComandaReutilizavel();
    void enterConfirmaSoUmaEsperaComNumero();
    void comandaNaoImpressaComBotaoETecla();
    void textoDaBarraDeStatus_data();
    void textoDaBarraDeStatus();
    void buffetLivre_data();
    void buffetLivre();
    void rotaGuardadaPelaBalanca();
    void voltarAPesagemDaUmControllerNovo();
    void configuracoesSemServidorLocalAbremAoMesmoTempo();
    void servidorLocalForaDoArECancelado();
    void engrenagemAbreASenhaEAsConfiguracoes();
    void capturas_data();
    void capturas();
    void textosDaVendaNaoSaoRefeitos_data();
    void textosDaVendaNaoSaoRefeitos();
};

void TstPesagemPage::initTestCase() {
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

// Without a stored scale configuration the weighing route opens the settings instead.
void TstPesagemPage::rotaGuardadaPelaBalanca() {
    Estacao estacao;
    estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
    QVERIFY(!rodar(estacao.rotas().navegar(QStringLiteral("/pesagem/"))));
    QCOMPARE(estacao.rotas().caminhoAtual(), QStringLiteral("/configuracoes/"));
    QCOMPARE(estacao.rotas().paginaAtual()->objectName(), QStringLiteral("configuracoes"));

    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0);
    QVERIFY(!rodar(estacao.rotas().navegar(QStringLiteral("/pesagem/"))));
    QCOMPARE(estacao.rotas().caminhoAtual(), QStringLiteral("/pesagem/"));
    QVERIFY(qobject_cast<PesagemPage *>(estacao.rotas().paginaAtual()));
}

// Leaving the weighing route ends its module and controller; the next visit gets a new one that
// loads and weighs again.
void TstPesagemPage::voltarAPesagemDaUmControllerNovo() {
    Estacao estacao;
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0);
    estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
    estacao.criarPagina();
    QVERIFY(estacao.abrir());
    const std::weak_ptr<PesagemController> primeiro = estacao.controller;

    estacao.controller.reset();
    QVERIFY(!rodar(estacao.rotas().navegar(QStringLiteral("/configuracoes/"))));
    QTRY_VERIFY(primeiro.expired());

    estacao.criarPagina();
    QVERIFY(estacao.controller);
    QVERIFY(!estacao.controller->descartado());
    QVERIFY(estacao.abrir());
    // The test store's simulated plate reaches the new screen.
    QTRY_COMPARE_WITH_TIMEOUT(estacao.controller->status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato),
                              Estacao::esperaMock.count() * 4);
}

void TstPesagemPage::digitosSoComComandaReutilizavel_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<bool>("aguardando");
    QTest::addColumn<QByteArray>("teclas");
    QTest::addColumn<QString>("numeroComanda");
    QTest::newRow("reutilizável aguardando: só os dígitos")
        << int(EnumTipoComanda::comandaReutilizavel) << true << QByteArray("12a3-x4 0") << "12340";
    // A card passed before the comanda is asked for is not kept for the next sale.
    QTest::newRow("reutilizável sem espera: nada")
        << int(EnumTipoComanda::comandaReutilizavel) << false << QByteArray("1234") << "";
    QTest::newRow("impressa: nada")
        << int(EnumTipoComanda::comandaImpressa) << false << QByteArray("1234") << "";
}

void TstPesagemPage::digitosSoComComandaReutilizavel() {
    QFETCH(int, tipo);
    QFETCH(bool, aguardando);
    QFETCH(QByteArray, teclas);
    QFETCH(QString, numeroComanda);
    Estacao estacao;
    const EnumTipoComanda tipoComanda{EnumTipoComanda::Valor(tipo)};
    if (aguardando) {
        // A plate weighed on the scale: its comanda is asked for.
        estacao.salvarEstacaoComBalanca(tipoComanda, QString());
        QVERIFY(estacao.ligarBalanca());
    } else {
        estacao.salvarRegistros(tipoComanda, 0.35);
        estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
        estacao.criarPagina();
        QVERIFY(estacao.abrir());
    }
    PesagemPage &pagina = *qobject_cast<PesagemPage *>(estacao.rotas().paginaAtual());
    QVERIFY(QTest::qWaitForWindowActive(&estacao.janela));
    // The reader types into the window: the page must have the keyboard without a click.
    QTRY_VERIFY(pagina.hasFocus());
    PesagemController &controller = *estacao.controller;
    if (aguardando) {
        QVERIFY(estacao.pratoAteAComanda(0.5));
    }
    for (char c : teclas) {
        QTest::keyClick(estacao.janela.windowHandle(), c);
    }
    QCOMPARE(controller.pesagem()->numeroComanda(), numeroComanda);
    QCOMPARE((controller.fase() == FasePesagem::aguardandoComanda), aguardando);
}

void TstPesagemPage::enterConfirmaSoUmaEsperaComNumero() {
    Estacao estacao;
    estacao.salvarEstacaoComBalanca(EnumTipoComanda::comandaReutilizavel, QString());
    QVERIFY(estacao.ligarBalanca());
    PesagemPage &pagina = *qobject_cast<PesagemPage *>(estacao.rotas().paginaAtual());
    PesagemController &controller = *estacao.controller;

    // Enter without a wait starts none (it used to leave the screen waiting forever).
    QTest::keyClick(&pagina, Qt::Key_Return);
    QCOMPARE(controller.fase(), FasePesagem::aguardandoPrato);

    QVERIFY(estacao.pratoAteAComanda(0.5));
    // Enter without a number confirms nothing.
    QTest::keyClick(&pagina, Qt::Key_Return);
    QCOMPARE(controller.fase(), FasePesagem::aguardandoComanda);
    QTest::keyClick(&pagina, Qt::Key_1);
    QTest::keyClick(&pagina, Qt::Key_5);
    QTest::keyClick(&pagina, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(controller.fase() != FasePesagem::aguardandoComanda);
    QCOMPARE(controller.pesagem()->numeroComanda(), QStringLiteral("15"));
    // A second Enter while the sale goes on does not start another wait.
    QTest::keyClick(&pagina, Qt::Key_Return);
    QVERIFY(controller.fase() != FasePesagem::aguardandoComanda);
    // Sold with the number read; the plate lifted leaves the screen ready for the next.
    const auto venda = [&estacao] {
        for (const auto &r : estacao.servidorLocal->requisicoes()) {
            if (r.metodo == "POST" && r.caminho.contains("QuiloraAtendimento")) {
                return r.corpo;
            }
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!venda().isEmpty(), 10000);
    QVERIFY2(venda().contains("\"numeroAtendimento\":\"15\""), venda().constData());
    QTRY_COMPARE_WITH_TIMEOUT(controller.status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), 10000);
    estacao.balanca->setPeso(0);
    QTRY_COMPARE_WITH_TIMEOUT(controller.fase(), FasePesagem::aguardandoPrato, 10000);

    // Escape and F11 are the window's: the page lets them through and changes nothing.
    for (Qt::Key tecla : {Qt::Key_Escape, Qt::Key_F11, Qt::Key_A}) {
        QKeyEvent evento(QEvent::KeyPress, tecla, Qt::NoModifier,
                         tecla == Qt::Key_A ? QStringLiteral("a") : QString());
        QApplication::sendEvent(&pagina, &evento);
        QVERIFY2(!evento.isAccepted(), qPrintable(QString::number(tecla, 16)));
    }
    QCOMPARE(controller.fase(), FasePesagem::aguardandoPrato);
    QCOMPARE(controller.pesagem()->numeroComanda(), QString());
}

// A stored sale whose ticket did not print: its text and the button show; F5 (as the button)
// prints the ticket again on the printer and the offer goes.
void TstPesagemPage::comandaNaoImpressaComBotaoETecla() {
    Estacao estacao;
    // The sale is stored (number 77) but its ticket finds no printer.
    QTcpServer ninguem;
    QVERIFY(ninguem.listen(QHostAddress::LocalHost));
    const QString semImpressora = QStringLiteral("127.0.0.1:%1").arg(ninguem.serverPort());
    ninguem.close();
    estacao.salvarEstacaoComBalanca(EnumTipoComanda::comandaImpressa, semImpressora);
    QVERIFY(estacao.ligarBalanca());
    PesagemPage &pagina = *qobject_cast<PesagemPage *>(estacao.rotas().paginaAtual());
    PesagemController &controller = *estacao.controller;
    QVERIFY(!pagina.avisoReimpressao()->isVisible());

    estacao.balanca->setPeso(0.5);
    QTRY_VERIFY_WITH_TIMEOUT(controller.podeReimprimir(), 10000);
    ImpressoraCaptura impressora;
    controller.impressoraConfig()->setIpComunicacao(impressora.conexao());
    QVERIFY(pagina.avisoReimpressao()->isVisible());
    QCOMPARE(pagina.findChild<QLabel *>(QStringLiteral("textoReimpressao"))->text(),
             QStringLiteral("Atendimento #77 registrado, mas a comanda não foi impressa"));
    QVERIFY(pagina.botaoReimprimir()->isVisible());
    // The offer stays clear of the settings button.
    QVERIFY(
        !pagina.avisoReimpressao()->geometry().intersects(pagina.botaoConfiguracoes()->geometry()));

    QTest::keyClick(&pagina, PesagemPage::teclaReimprimir);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.podeReimprimir(), 10000);
    QTRY_VERIFY(impressora.recebido.contains("Atendimento: 77"));
    QVERIFY(!pagina.avisoReimpressao()->isVisible());
    // Without an offer, F5 is the window's.
    QKeyEvent evento(QEvent::KeyPress, PesagemPage::teclaReimprimir, Qt::NoModifier);
    QApplication::sendEvent(&pagina, &evento);
    QVERIFY(!evento.isAccepted());
}

void TstPesagemPage::textoDaBarraDeStatus_data() {
    QTest::addColumn<QString>("carregando");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<bool>("espacosLargos");
    const int retire = EnumStatusPesagem::retireOPrato;
    QTest::newRow("carregando vence erro e status")
        << "Verificando comandas..."
        << "Exception: Falha" << retire << "VERIFICANDO COMANDAS..." << false;
    QTest::newRow("erro vence status")
        << ""
        << "Exception: Erro ao configurar a balança: porta ocupada" << retire
        << "ERRO AO CONFIGURAR A BALANÇA: PORTA OCUPADA" << true;
    QTest::newRow("status") << ""
                            << "" << int(EnumStatusPesagem::leituraComanda)
                            << "APRESENTE A COMANDA NO LEITOR" << true;
}

void TstPesagemPage::textoDaBarraDeStatus() {
    QFETCH(QString, carregando);
    QFETCH(QString, erro);
    QFETCH(int, status);
    QFETCH(QString, esperado);
    QFETCH(bool, espacosLargos);
    Estacao estacao;
    // Records for the route's guard; never shown, the page loads nothing.
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0);
    PesagemPage &pagina = estacao.criarPagina();
    PesagemController &controller = *estacao.controller;
    controller.mostrarNaTela({EnumStatusPesagem::Valor(status), carregando,
                              erro.isEmpty() ? std::nullopt : std::optional<QString>(erro)});

    QString texto = pagina.textoStatus();
    QCOMPARE(pagina.conteudo().status, texto);
    if (!espacosLargos) {
        QCOMPARE(texto, esperado);
        return;
    }
    // A zero-width space between every two characters, and nothing else added.
    for (qsizetype i = 1; i < texto.size(); ++i) {
        QVERIFY2(
            texto.at(i) == zwsp || texto.at(i - 1) == zwsp,
            qPrintable(
                QStringLiteral("sem espaço entre %1 e %2").arg(texto.at(i - 1)).arg(texto.at(i))));
    }
    QCOMPARE(texto.remove(zwsp), esperado);
}

void TstPesagemPage::buffetLivre_data() {
    QTest::addColumn<double>("peso");
    QTest::addColumn<bool>("livre");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("precoLivre");
    // 69,90 per kg, free buffet at 49,90: it is reached from 0,714 kg on.
    QTest::newRow("abaixo do livre") << 0.5 << false << "R$\u00a034,95"
                                     << "";
    QTest::newRow("livre") << 0.85 << true << "R$\u00a059,42"
                           << "R$\u00a049,90";
}

void TstPesagemPage::buffetLivre() {
    QFETCH(double, peso);
    QFETCH(bool, livre);
    QFETCH(QString, valor);
    QFETCH(QString, precoLivre);
    Estacao estacao;
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0.35);
    estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
    PesagemPage &pagina = estacao.criarPagina();
    QVERIFY(estacao.abrir());
    PesagemStore &pesagem = *estacao.controller->pesagem();
    pesagem.produto()->produtoPesado()->setPrecoVenda(69.90);
    pesagem.produto()->produtoLivre()->setPrecoVenda(49.90);
    pesagem.setPeso(peso);

    const PesagemPage::Conteudo c = pagina.conteudo();
    QCOMPARE(c.livre, livre);
    QCOMPARE(c.valor, valor);
    QCOMPARE(c.precoLivre, precoLivre);
    QCOMPARE(c.peso, QStringLiteral("%1 Kg").arg(
                         QLocale(QLocale::Portuguese, QLocale::Brazil).toString(peso, 'f', 3)));
    QCOMPARE(c.tara, QStringLiteral("0,350 Kg"));
    QCOMPARE(c.precoKg, QStringLiteral("R$\u00a069,90"));

    // The strike-through is the only thing drawn in that grey on an orange screen.
    QCOMPARE(pagina.corTexto(), EnumStatusPesagem::laranja);
    const QImage imagem = pagina.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int cinzas = 0;
    for (int y = 0; y < imagem.height(); ++y) {
        for (int x = 0; x < imagem.width(); ++x) {
            cinzas += imagem.pixel(x, y) == EnumStatusPesagem::cinza.rgb() ? 1 : 0;
        }
    }
    if (livre) {
        QVERIFY2(cinzas > 200, qPrintable(QString::number(cinzas)));
    } else {
        QCOMPARE(cinzas, 0);
    }
}

void TstPesagemPage::configuracoesSemServidorLocalAbremAoMesmoTempo() {
    Estacao estacao;
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0);
    estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
    PesagemPage &pagina = estacao.criarPagina();
    QVERIFY(estacao.abrir());
    Navegacao navegacao;
    pagina.abrirAutenticacao = [&navegacao, c = estacao.controller.get()] {
        return navegar(&navegacao, c);
    };
    VigiaDialogos vigia;

    QTest::mouseClick(pagina.botaoConfiguracoes(), Qt::LeftButton);
    // No check in between: the password page is open before the click returns.
    QCOMPARE(navegacao.chamadas, 1);
    QVERIFY(navegacao.pausadaAoAbrir);
    QVERIFY(!navegacao.algumDialogoAberto);
    QVERIFY(estacao.controller->leituraPausada());
    QTRY_VERIFY(navegacao.terminou);
    QTRY_VERIFY(!estacao.controller->leituraPausada());
    QTest::qWait(50);
    QCOMPARE(vigia.vistos, QStringList());
    QCOMPARE(navegacao.chamadas, 1);
}

void TstPesagemPage::servidorLocalForaDoArECancelado() {
    Estacao estacao;
    // The cloud application with the establishment's local server, on loopback.
    qputenv("QUILORA_ORBE_CLOUD_CHAVE", "chave-teste");
    DeploymentSettings::recarregar();
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    servidor.definirResposta(ServidorHttpTeste::Resposta(
        200, "OK",
        R"({"produtoPesado":{"descricao":"Buffet kg","precoVenda":69.9,"idProdutoVendido":11},)"
        R"("produtoLivre":{"descricao":"Buffet livre","precoVenda":49.9,"idProdutoVendido":12}})"));
    const QString porta = QString::number(servidor.porta());
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0);
    const VinculacaoEntity vinculacao = estacao.salvarVinculacao(
        VinculacaoAplicativoEnum::orbe, true, QStringLiteral("127.0.0.1"), porta);
    PesagemPage &pagina = estacao.criarPagina();
    QVERIFY(estacao.abrir());
    QCOMPARE(estacao.controller->pesagem()->precoVendaKg(), 69.9);

    // The server goes down after the screen loaded.
    servidor.fechar();
    Navegacao navegacao;
    pagina.abrirAutenticacao = [&navegacao, c = estacao.controller.get()] {
        return navegar(&navegacao, c);
    };
    VigiaDialogos vigia;
    QTest::mouseClick(pagina.botaoConfiguracoes(), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("servidorConfigDialog")), 10000);
    QCOMPARE(vigia.vistos.value(0),
             QStringLiteral("loadingDialog:Verificando conexão com o servidor local..."));
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    QVERIFY(estacao.controller->leituraPausada());
    QDialog *dialogo = dialogoAberto(QStringLiteral("servidorConfigDialog"));
    QCOMPARE(dialogo->findChild<QLineEdit *>(QStringLiteral("porta"))->text(), porta);
    QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);

    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QDialog *erro = dialogoAberto(QStringLiteral("errorDialog"));
    QCOMPARE(texto(erro, QStringLiteral("mensagem")),
             QStringLiteral("Erro ao conectar ao servidor.\nVerifique se o IP e Porta estão "
                            "corretos, e se o servidor está online e tente novamente."));
    // The password page is not opened, the weighing goes on, the record is as it was.
    QCOMPARE(navegacao.chamadas, 0);
    QVERIFY(!estacao.controller->leituraPausada());
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(vinculacao));
    QTest::mouseClick(botao(erro, QStringLiteral("FECHAR")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("errorDialog")));

    // A second tap goes through the whole check again.
    vigia.vistos.clear();
    QTest::mouseClick(pagina.botaoConfiguracoes(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("servidorConfigDialog")), 10000);
    QTest::mouseClick(
        botao(dialogoAberto(QStringLiteral("servidorConfigDialog")), QStringLiteral("CANCELAR")),
        Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QTest::mouseClick(botao(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("FECHAR")),
                      Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
    QCOMPARE(navegacao.chamadas, 0);
    QVERIFY(!estacao.controller->leituraPausada());
}

// The settings button pushes the password page over the weighing; Escape there resumes the
// weighing, the right password replaces it by the settings and the weighing stays paused.
void TstPesagemPage::engrenagemAbreASenhaEAsConfiguracoes() {
    Estacao estacao;
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0);
    estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
    PesagemPage &pagina = estacao.criarPagina();
    const QPointer<PesagemPage> pesagem = &pagina;
    QVERIFY(estacao.abrir());
    Router &router = estacao.rotas();

    QTest::mouseClick(pagina.botaoConfiguracoes(), Qt::LeftButton);
    QTRY_COMPARE(router.caminhoAtual(), QStringLiteral("/pesagem/autenticacao/"));
    QCOMPARE(router.tamanhoPilha(), 2);
    QVERIFY(qobject_cast<AutenticacaoPage *>(router.paginaAtual()));
    QVERIFY(estacao.controller->leituraPausada());
    router.desempilhar();
    QTRY_VERIFY(!estacao.controller->leituraPausada());
    QCOMPARE(router.caminhoAtual(), QStringLiteral("/pesagem/"));

    QTest::mouseClick(pagina.botaoConfiguracoes(), Qt::LeftButton);
    QTRY_COMPARE(router.caminhoAtual(), QStringLiteral("/pesagem/autenticacao/"));
    auto *senha = qobject_cast<AutenticacaoPage *>(router.paginaAtual());
    QVERIFY(senha);
    QTest::keyClicks(senha, QStringLiteral("1234"));
    QTRY_COMPARE(router.caminhoAtual(), QStringLiteral("/configuracoes/"));
    // The settings replaced the whole stack: the weighing page and its controller are gone (so
    // its scale monitor no longer holds the port), and nothing is beneath to go back to.
    QCOMPARE(router.tamanhoPilha(), 1);
    QVERIFY(!router.podeDesempilhar());
    QTRY_VERIFY(pesagem.isNull());
    const std::weak_ptr<PesagemController> controllerAntigo = estacao.controller;
    estacao.controller.reset();
    QTRY_VERIFY(controllerAntigo.expired());

    // Leaving the settings starts the route anew: a new weighing page.
    QVERIFY(!rodar(router.navegar(QStringLiteral("/pesagem/"))));
    QVERIFY(qobject_cast<PesagemPage *>(router.paginaAtual()));
}

namespace {
enum class Preparo { status, erro, carregando, livre };
}
Q_DECLARE_METATYPE(Preparo)

void TstPesagemPage::capturas_data() {
    QTest::addColumn<Preparo>("preparo");
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<QColor>("fundo");
    const QSize hd(1280, 720);
    for (const EnumStatusPesagem &s : EnumStatusPesagem::values()) {
        QTest::newRow(qPrintable(s.nome())) << Preparo::status << int(s) << hd << s.corStatus();
    }
    QTest::newRow("erro") << Preparo::erro << int(EnumStatusPesagem::aguardePesagem) << hd
                          << EnumStatusPesagem::vermelho;
    QTest::newRow("carregando") << Preparo::carregando << int(EnumStatusPesagem::coloqueOPrato)
                                << hd << EnumStatusPesagem::laranja;
    QTest::newRow("livre") << Preparo::livre << int(EnumStatusPesagem::retireOPrato) << hd
                           << EnumStatusPesagem::verde;
    QTest::newRow("livre_1080") << Preparo::livre << int(EnumStatusPesagem::retireOPrato)
                                << QSize(1920, 1080) << EnumStatusPesagem::verde;
    QTest::newRow("detectando_1080")
        << Preparo::status << int(EnumStatusPesagem::detectandoPortaAutomaticamente)
        << QSize(1920, 1080) << EnumStatusPesagem::laranja;
}

void TstPesagemPage::capturas() {
    QFETCH(Preparo, preparo);
    QFETCH(int, status);
    QFETCH(QSize, tamanho);
    QFETCH(QColor, fundo);
    Estacao estacao;
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0.35);
    estacao.salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, false);
    PesagemPage &pagina = estacao.criarPagina();
    QVERIFY(estacao.abrir());
    estacao.redimensionar(tamanho);
    PesagemController &controller = *estacao.controller;
    PesagemStore &pesagem = *controller.pesagem();
    pesagem.produto()->produtoPesado()->setPrecoVenda(69.90);
    pesagem.produto()->produtoLivre()->setPrecoVenda(49.90);
    pesagem.setPeso(preparo == Preparo::livre ? 0.85 : 0.452);
    TelaPesagem tela{EnumStatusPesagem::Valor(status), {}, {}};
    if (preparo == Preparo::erro) {
        tela.mensagemErro = QStringLiteral("Erro ao configurar a balança: Não foi possível abrir a "
                                           "porta COM3, verifique o cabo da balança.");
    } else if (preparo == Preparo::carregando) {
        tela.passoCarga = QStringLiteral("Configurando balança...");
    }
    controller.mostrarNaTela(tela);
    QCOMPARE(pesagem.isBuffetLivre(), preparo == Preparo::livre);

    const QImage imagem = pagina.grab().toImage();
    QCOMPARE(imagem.size(), tamanho);
    // Background and status bar in the status colour, the panel white.
    QCOMPARE(imagem.pixelColor(4, 4), fundo);
    QCOMPARE(imagem.pixelColor(4, tamanho.height() - 4), fundo);
    QCOMPARE(imagem.pixelColor(tamanho.width() / 2, tamanho.height() - 250 - 4), fundo);
    QCOMPARE(imagem.pixelColor(tamanho.width() - 60, tamanho.height() / 3), QColor(Qt::white));
    // Some white text in the status bar.
    int brancos = 0;
    for (int x = 0; x < imagem.width(); ++x) {
        brancos += imagem.pixelColor(x, tamanho.height() - 125) == QColor(Qt::white) ? 1 : 0;
    }
    QVERIFY(brancos > 20);
    // The weight and the value drawn on the panel in the text colour, each in its half.
    const QColor corTexto = pagina.corTexto();
    for (const int inicio : {0, tamanho.width() / 2}) {
        int tinta = 0;
        for (int y = tamanho.height() / 5; y < tamanho.height() - 250 - 40; ++y) {
            for (int x = inicio + 40; x < inicio + tamanho.width() / 2 - 40; ++x) {
                tinta += imagem.pixelColor(x, y) == corTexto ? 1 : 0;
            }
        }
        QVERIFY2(tinta > 3000, qPrintable(QString::number(tinta)));
    }
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("pesagem_") + QTest::currentDataTag()));
}

void TstPesagemPage::textosDaVendaNaoSaoRefeitos_data() {
    QTest::addColumn<QSize>("tamanho");
    QTest::addColumn<int>("leituras");
    for (const QSize &tamanho :
         {QSize(1024, 768), QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
        const QString nome = QStringLiteral("%1x%2").arg(tamanho.width()).arg(tamanho.height());
        QTest::newRow(qPrintable(nome + QStringLiteral(" estavel"))) << tamanho << 1;
        // A plate set down unevenly: a new figure at every reading before it settles.
        QTest::newRow(qPrintable(nome + QStringLiteral(" oscilando"))) << tamanho << 8;
    }
}

void TstPesagemPage::textosDaVendaNaoSaoRefeitos() {
    QFETCH(QSize, tamanho);
    QFETCH(int, leituras);
    Estacao estacao;
    // Never shown: no loop of its own changes the weight or the status under the count.
    estacao.salvarRegistros(EnumTipoComanda::comandaImpressa, 0.35);
    PesagemPage &pagina = estacao.criarPagina();
    estacao.redimensionar(tamanho);
    PesagemController &controller = *estacao.controller;
    PesagemStore &pesagem = *controller.pesagem();
    pesagem.produto()->produtoPesado()->setPrecoVenda(69.90);

    int prato = 0;
    const auto pintar = [&pagina, &tamanho] { QCOMPARE(pagina.grab().size(), tamanho); };
    // Every status a sale passes through, reusable comanda and printed ticket alike.
    const auto venda = [&] {
        pesagem.setPeso(0);
        controller.mostrarNaTela({EnumStatusPesagem::coloqueOPrato, {}, {}});
        pintar();
        controller.mostrarNaTela({EnumStatusPesagem::aguardePesagem, {}, {}});
        for (int i = 0; i < leituras; ++i) {
            // Different plates and readings never show the same weight or value.
            pesagem.setPeso(0.2 + prato * 0.05 + (leituras - i) * 0.003);
            pintar();
        }
        for (const auto s : {EnumStatusPesagem::leituraComanda, EnumStatusPesagem::aguarde,
                             EnumStatusPesagem::retireOPrato, EnumStatusPesagem::aguardeImpressao,
                             EnumStatusPesagem::retireOPrato}) {
            controller.mostrarNaTela({s, {}, {}});
            pintar();
        }
        ++prato;
    };
    venda();
    venda();
    const CacheTextoGrande &status = pagina.textosStatus();
    const CacheTextoGrande &figuras = pagina.textosFiguras();
    QVERIFY(status.entradas() >= 5);
    for (int i = 0; i < 4; ++i) {
        const qsizetype statusAntes = status.rasterizacoes();
        const qsizetype figurasAntes = figuras.rasterizacoes();
        venda();
        // The status lines are filled once and for all; the figures only for what is new: the
        // weight and the value of each reading, and at most the empty scale's two again.
        QCOMPARE(status.rasterizacoes() - statusAntes, 0);
        const qsizetype novas = figuras.rasterizacoes() - figurasAntes;
        QVERIFY2(novas >= 2 * leituras && novas <= 2 * leituras + 2,
                 qPrintable(QString::number(novas)));
        if (leituras == 1) {
            QCOMPARE(novas, 2);
        }
    }
}

QTEST_MAIN(TstPesagemPage)
#include "tst_pesagem_page.moc"
