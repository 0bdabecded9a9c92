/*
 * Drives the settings screen end to end with Qt Test: a Router inside a QStackedWidget opens the
 * route, clicks and store setters edit it, and the outcome is read back through the record
 * services. The order inside a test matters: a Quadro first, because it brings the database, then
 * the stored records, then abrir(), because opening is what loads them. The back arrow starts the
 * save, which ends either in an errorDialog with the route unchanged or at the start route with
 * the records stored. Checks on stored records after a save first close the local connections. The
 * tests share one local server, created once and given a fresh schema before each of them.
 */
#include "balanca_config/balanca_config_page.h"
#include "comandas_config/comandas_config_page.h"
#include "configuracao/configuracao_module.h"
#include "configuracao/configuracao_page.h"
#include "core/router.h"
#include "pesagem/pesagem_module.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "servidor_config/servidor_config_page.h"
#include "support/apoio_configuracao.h"
#include "support/coro_test.h"
#include "support/janela_rotas_teste.h"
#include "support/rede_teste.h"
#include "support/registros_teste.h"
#include "support/servidor_trama_teste.h"
#include "theme/theme.h"
#include "utils/deployment_settings.h"
#include "utils/format_utils.h"
#include "vendas/diario_vendas.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// The settings route below a start page; the weighing module's registrations give the
// back-ends, as in the application.
class RaizTeste : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<PesagemModule>()}; }
    // The start page matters as a destination: a successful save is recognised by the router
    // standing at "/".
    std::vector<Route> routes() const override {
        return {rotaSimples(QStringLiteral("/"), QStringLiteral("inicio")),
                Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes"))};
    }
};

// Which pairing is stored before the page opens: none, the test shop, or a local server with
// either a closed port or a live one. Data rows carry these values, and prepararVinculo turns them
// into a record.
enum class Vinculo { nenhum, lojaTeste, servidorForaDoAr, servidorNoAr };

// The settings frame in a window, over a real settings database of its own.
struct Quadro {
    // The fixed size is what capturas relies on when it compares the grabbed image with 1280 x
    // 720. The router is created in the body, once the window it fills exists.
    Quadro() {
        janela.resize(1280, 720);
        router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
    }
    // Takes the window and router down together while both members still exist; the members
    // themselves are destroyed only after this body.
    ~Quadro() { desmontarJanela(janela, router); }

    // As the password screen opens them, or (`comSenha` false) as the route guard does.
    ConfiguracaoPage &abrir(bool comSenha = true) {
        // A truthy result from rodar is the failure case here. qFatal ends the whole run because
        // this function returns a reference: the QVERIFY family leaves with a plain return, which
        // only fits void functions.
        if (rodar(router->navegar(QStringLiteral("/configuracoes/"),
                                  AberturaConfiguracoes{comSenha}))) {
            qFatal("rota de configurações");
        }
        auto *pagina = qobject_cast<ConfiguracaoPage *>(router->paginaAtual());
        if (!pagina) {
            qFatal("rota de configurações sem a página");
        }
        janela.show();
        // Two things must be true before a test may go on: the records are loaded and a child page
        // is shown. Waiting for both, up to 10 s, lets the tests use the controller and
        // filhoAtual() right after abrir().
        if (!QTest::qWaitForWindowExposed(&janela) ||
            !QTest::qWaitFor([&] { return pagina->carregada() && router->filhoAtual(); }, 10000)) {
            qFatal("configurações não carregadas");
        }
        return *pagina;
    }

    // Finds a menu line by its exact title. The result is null when the entry is not listed, as
    // "Servidor" is not for the test shop.
    LinhaMenuConfiguracao *linha(ConfiguracaoPage &pagina, const QString &titulo) {
        for (LinhaMenuConfiguracao *l : pagina.linhasMenu()) {
            if (l->item()->titulo() == titulo) {
                return l;
            }
        }
        return nullptr;
    }

    // Declaration order is also lifetime order: members are destroyed from the bottom up, so the
    // router goes first, then the window, and the data folder last, after everything that could
    // still use it.
    PastaDadosTemporaria dir;
    QStackedWidget janela;
    std::unique_ptr<Router> router;
};

// Keeps the menu's own order, so comparing the list checks the sequence of the entries as well as
// their presence.
QStringList titulos(ConfiguracaoPage &pagina) {
    QStringList t;
    for (LinhaMenuConfiguracao *l : pagina.linhasMenu()) {
        t << l->item()->titulo();
    }
    return t;
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace. It lets
// Vinculo be used as a test data column.
Q_DECLARE_METATYPE(Vinculo)

class TstConfiguracaoPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once before the first test, and init before every test function
    // and again before every data row. A slot ending in _data fills the rows for the test with the
    // same name.
    void initTestCase();
    void init();

    void menuConformeAVinculacao_data();
    void menuConformeAVinculacao();
    void escolherEntradaMostraSuaPagina();
    void salvarRecusadoNaoGravaNada_data();
    void salvarRecusadoNaoGravaNada();
    void servidorForaDoArNaoGravaNada();
    void fecharOQuiloraSoNoQuiosque();
    void vendasNaoConfirmadasConferidas();
    void falhaDoBancoDesfazOsTres();
    void salvarIdaEVolta();
    void balancaIncompletaNaoGrava_data();
    void balancaIncompletaNaoGrava();
    void registroIlegivelAbreComPadrao_data();
    void registroIlegivelAbreComPadrao();
    void capturas_data();
    void capturas();

private:
    // Must run after the Quadro is built and before abrir(): the record goes into that frame's
    // database and is read when the page loads.
    void prepararVinculo(Vinculo vinculo);
    // Lives for the whole run; init() resets what it holds between tests.
    std::unique_ptr<ServidorTramaTeste> m_trama;
};

// The theme has to be in place before any page is built, since capturas compares a pixel with
// Theme::primaria. Without a server the QFAIL here makes Qt Test skip the test functions, so none
// of them meets a null m_trama.
void TstConfiguracaoPage::initTestCase() {
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QString ausente;
    m_trama = ServidorTramaTeste::paraOsTestes(ausente);
    if (!m_trama) {
        QFAIL(qPrintable(ausente));
    }
}

// Rebuilding the schema keeps rows written by one test out of the next, and each one starts with
// the same single company row.
void TstConfiguracaoPage::init() {
    m_trama->recriarEsquema();
    m_trama->executar("INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Teste')");
}

// Writes the pairing for the chosen case; `nenhum` leaves the table as it is, which in a new frame
// means no record.
void TstConfiguracaoPage::prepararVinculo(Vinculo vinculo) {
    switch (vinculo) {
    case Vinculo::nenhum:
        break;
    case Vinculo::lojaTeste:
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
        break;
    case Vinculo::servidorForaDoAr:
        salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"),
                         portaFechadaTeste());
        break;
    case Vinculo::servidorNoAr:
        // Host and port come from the running server, so the connection test made while saving can
        // succeed.
        salvarVinculacao(VinculacaoAplicativoEnum::trama, m_trama->host(), m_trama->porta());
        break;
    }
}

// The expected titles are in menu order. For servidorForaDoAr the list is the three common entries
// plus "Servidor" at the end, which shows that the entry depends on the kind of pairing and not on
// the server answering.
void TstConfiguracaoPage::menuConformeAVinculacao_data() {
    QTest::addColumn<Vinculo>("vinculo");
    QTest::addColumn<QStringList>("esperados");
    const QStringList tres{QStringLiteral("Balança"), QStringLiteral("Impressora"),
                           QStringLiteral("Comandas")};
    QTest::newRow("sem vinculação") << Vinculo::nenhum << tres;
    QTest::newRow("loja teste") << Vinculo::lojaTeste << tres;
    QTest::newRow("servidor local")
        << Vinculo::servidorForaDoAr << (tres + QStringList{QStringLiteral("Servidor")});
}

// Opening loads the records, lists the entries (the server last, only for a local server) and
// shows the scale entry's page with the scale store.
void TstConfiguracaoPage::menuConformeAVinculacao() {
    QFETCH(Vinculo, vinculo);
    QFETCH(QStringList, esperados);
    Quadro quadro;
    prepararVinculo(vinculo);
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    // An unusual tare: finding 0.123 in the controller further down means that its store was
    // filled from this row.
    balanca.tara = 0.123;
    BalancaConfigService().saveOrUpdate(balanca);
    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();

    QCOMPARE(titulos(pagina), esperados);
    QCOMPARE(controller.indiceSelecionado(), 0);
    QCOMPARE(controller.balancaConfig()->tara(), 0.123);
    // std::any_cast throws if the entry holds another type, and comparing shared pointers compares
    // identity. The entry and the controller must share one store; with two equal copies, edits
    // made on the page would not be in the store that is saved.
    QCOMPARE(
        std::any_cast<std::shared_ptr<BalancaConfigStore>>(controller.itensMenu().at(0)->store()),
        controller.balancaConfig());
    QCOMPARE(quadro.router->caminhoFilhoAtual(), QStringLiteral("/configuracoes/balanca_config/"));
    auto *paginaBalanca = qobject_cast<BalancaConfigPage *>(quadro.router->filhoAtual());
    QVERIFY(paginaBalanca);
    QCOMPARE(paginaBalanca->controller()->balancaCheckoutConfig(), controller.balancaConfig());
    // The bar is animated, so its full width of 8 is waited for, while the unselected line can be
    // checked at once.
    QTRY_COMPARE(pagina.linhasMenu().at(0)->larguraBarra(), 8.0);
    QCOMPARE(pagina.linhasMenu().at(1)->larguraBarra(), 0.0);
    QCOMPARE(pagina.rotuloVersao()->text(), QStringLiteral("Versão: " QUILORA_VERSAO));
    QVERIFY(!QStringLiteral(QUILORA_VERSAO).isEmpty());
    // Nothing is written by opening.
    QVERIFY(!ComandasConfigService().getFirst());
    QVERIFY(!ImpressoraConfigService().getFirst());
}

// A chosen entry shows its page with its store; the selected one again keeps its page.
void TstConfiguracaoPage::escolherEntradaMostraSuaPagina() {
    // The server is down on purpose: its entry must be listed and its page must open without a
    // connection.
    Quadro quadro;
    prepararVinculo(Vinculo::servidorForaDoAr);
    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();

    LinhaMenuConfiguracao *comandas = quadro.linha(pagina, QStringLiteral("Comandas"));
    QVERIFY(comandas);
    QTest::mouseClick(comandas, Qt::LeftButton);
    QTRY_COMPARE(quadro.router->caminhoFilhoAtual(),
                 QStringLiteral("/configuracoes/comandas_config/"));
    auto *paginaComandas = qobject_cast<ComandasConfigPage *>(quadro.router->filhoAtual());
    QVERIFY(paginaComandas);
    QCOMPARE(paginaComandas->controller()->comandasConfig(), controller.comandasConfig());
    // Index 2 is "Comandas", counted from zero in the order Balança, Impressora, Comandas,
    // Servidor.
    QCOMPARE(controller.indiceSelecionado(), 2);
    // The bar moves over its time: the old one shrinks, the new one grows, both animated.
    QVERIFY(comandas->larguraBarra() < 8);
    QTRY_COMPARE(comandas->larguraBarra(), 8.0);
    QTRY_COMPARE(pagina.linhasMenu().at(0)->larguraBarra(), 0.0);

    // A QPointer turns null when its widget is deleted. Both checks after the wait are needed: a
    // rebuilt page could get the old address, and then comparing the addresses alone would not
    // notice. The 100 ms give a wrongly started page change time to happen.
    const QPointer<QWidget> antes = quadro.router->filhoAtual();
    QTest::mouseClick(comandas, Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(!antes.isNull());
    QCOMPARE(quadro.router->filhoAtual(), antes.data());

    QTest::mouseClick(quadro.linha(pagina, QStringLiteral("Servidor")), Qt::LeftButton);
    QTRY_COMPARE(quadro.router->caminhoFilhoAtual(),
                 QStringLiteral("/configuracoes/servidor_config/"));
    auto *servidor = qobject_cast<ServidorConfigPage *>(quadro.router->filhoAtual());
    QVERIFY(servidor);
    // Moving to another entry destroys the previous page, so its state has to live in the stores
    // and not in the widgets.
    QTRY_VERIFY(antes.isNull());
    // The server page edits the frame's own pairing record.
    servidor->campoPorta()->setText(QStringLiteral("6543"));
    // The text is in the record as soon as it is set, before any save.
    QCOMPARE(controller.vinculacao()->porta, std::optional<QString>(QStringLiteral("6543")));

    QTest::mouseClick(quadro.linha(pagina, QStringLiteral("Impressora")), Qt::LeftButton);
    QTRY_COMPARE(quadro.router->caminhoFilhoAtual(),
                 QStringLiteral("/configuracoes/impressora_config/"));
    QCOMPARE(controller.indiceSelecionado(), 1);
}

// Each row breaks one rule. With comTipo false no comanda type is chosen; with true the printed
// type is chosen while the printer is still not configured.
void TstConfiguracaoPage::salvarRecusadoNaoGravaNada_data() {
    QTest::addColumn<bool>("comTipo");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("sem tipo de comanda")
        << false << QStringLiteral("Selecione a opção do tipo da comanda no menu \"Comandas\".");
    QTest::newRow("comanda impressa sem impressora")
        << true
        << QStringLiteral("Para habilitar a impressão da comanda é necessário configurar a "
                          "impressora no menu \"Impressora\".");
}

// A broken rule shows its text and the user stays; not one record, the pairing included, is
// written.
void TstConfiguracaoPage::salvarRecusadoNaoGravaNada() {
    QFETCH(bool, comTipo);
    QFETCH(QString, mensagem);
    Quadro quadro;
    // The returned record is kept so that the stored pairing can be compared as a whole at the
    // end.
    const VinculacaoEntity vinculacao =
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();
    // A pending edit, so that there is a changed value which the refused save must not store.
    controller.balancaConfig()->setTara(0.5);
    if (comTipo) {
        QTest::mouseClick(quadro.linha(pagina, QStringLiteral("Comandas")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ComandasConfigPage *>(quadro.router->filhoAtual()));
        auto *comandas = qobject_cast<ComandasConfigPage *>(quadro.router->filhoAtual());
        QTest::mouseClick(comandas->linhaOpcao(EnumTipoComanda::comandaImpressa), Qt::LeftButton);
        QCOMPARE(controller.comandasConfig()->tipo(),
                 std::optional<EnumTipoComanda>(EnumTipoComanda::comandaImpressa));
    }
    // Has to exist before the click: the loading dialog is already gone when the error appears, so
    // only a watcher that was running can prove it was shown.
    VigiaDialogos vigia;
    QTest::mouseClick(pagina.botaoVoltar(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QDialog *erro = dialogoAberto(QStringLiteral("errorDialog"));
    QCOMPARE(texto(erro, QStringLiteral("mensagem")), mensagem);
    // value(0) gives an empty string for an empty list, so a dialog that was never seen fails the
    // comparison and does not index out of range.
    QCOMPARE(vigia.vistos.value(0), QStringLiteral("loadingDialog:Salvando configurações"));
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    QTest::mouseClick(botao(erro, QStringLiteral("FECHAR")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("errorDialog")));

    QCOMPARE(quadro.router->caminhoAtual(), QStringLiteral("/configuracoes/"));
    QCOMPARE(quadro.router->paginaAtual(), &pagina);
    // Closes the connections so that the reads below open the database anew.
    BancoLocal::fecharConexoes();
    QVERIFY(!BalancaConfigService().getFirst());
    QVERIFY(!ImpressoraConfigService().getFirst());
    QVERIFY(!ComandasConfigService().getFirst());
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(vinculacao));
}

// The kiosk's one way out is in the settings opened with the password, and it saves like the back
// arrow first: a broken rule keeps the user (and Quilora) there. Outside kiosk mode the window
// closes as usual and the button is not offered.
void TstConfiguracaoPage::fecharOQuiloraSoNoQuiosque() {
    // Ordinary mode first, then kiosk mode. recarregar() follows each change of the variable so
    // that the settings take the new value.
    for (const bool quiosque : {false, true}) {
        if (quiosque) {
            qputenv("QUILORA_QUIOSQUE", "1");
        } else {
            qunsetenv("QUILORA_QUIOSQUE");
        }
        DeploymentSettings::recarregar();
        {
            // Opened without the password (no scale settings yet): never a way to end Quilora.
            Quadro semSenha;
            // The surrounding block destroys this frame before the next one is built, so the two
            // never share a window or a data folder.
            QVERIFY(!semSenha.abrir(false).botaoFechar());
        }
        Quadro quadro;
        ConfiguracaoPage &pagina = quadro.abrir();
        QCOMPARE(pagina.botaoFechar() != nullptr, quiosque);
        if (!quiosque) {
            continue;
        }
        QCOMPARE(pagina.botaoFechar()->text(), QStringLiteral("FECHAR O QUILORA"));
        // Nothing was chosen in this new database, so the save stops at the missing comanda type.
        // That gives a refusal to observe without setting up any records.
        QTest::mouseClick(pagina.botaoFechar(), Qt::LeftButton);
        QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
        QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
                 IConfiguracaoService::mensagemSemTipoComanda);
        QCOMPARE(quadro.router->caminhoAtual(), QStringLiteral("/configuracoes/"));
        QVERIFY(pagina.isVisible());
    }
    // Puts the environment back so that the tests after this one run outside kiosk mode.
    qunsetenv("QUILORA_QUIOSQUE");
    DeploymentSettings::recarregar();
}

// The sales the cloud never confirmed are listed in the menu until someone with the password says
// they were checked at the counter; then the journal lets them go.
void TstConfiguracaoPage::vendasNaoConfirmadasConferidas() {
    {
        // With an empty journal the box is not merely hidden: no widget of that name is found.
        Quadro semVendas;
        QVERIFY(!semVendas.abrir().findChild<QWidget *>(QStringLiteral("vendasNaoConfirmadas")));
    }
    Quadro quadro;
    VendaPendente venda;
    venda.atendimento.peso = 0.412;
    venda.atendimento.precoFinal = 24.68;
    venda.atendimento.numeroAtendimento = QStringLiteral("12");
    venda.atendimento.codigoPedido = QStringLiteral("6a1d2c3e-0000-1000-8000-000000000004");
    venda.aplicativo = VinculacaoAplicativoEnum::orbe;
    venda.tipoComanda = EnumTipoComanda::comandaReutilizavel;
    // Today's date with a fixed time keeps the expected "às 12:31" the same whenever the test
    // runs.
    venda.dataHora = QDateTime(QDate::currentDate(), QTime(12, 31));
    DiarioVendas::abrir(venda);
    // The sale must be in the journal and marked uncertain before abrir(), because the page is
    // expected to show it as soon as it opens.
    DiarioVendas::marcar(venda.codigo(), SituacaoVenda::incerta);

    ConfiguracaoPage &pagina = quadro.abrir();
    auto *caixa = pagina.findChild<QWidget *>(QStringLiteral("vendasNaoConfirmadas"));
    QVERIFY(caixa);
    QVERIFY(caixa->isVisible());
    // Weight and price go through FormatUtils here too, so the expected text follows the
    // application's number format.
    QCOMPARE(texto(&pagina, QStringLiteral("textoVendasNaoConfirmadas")),
             QStringLiteral("Venda não confirmada: comanda 12, ") +
                 FormatUtils::numberFormat(0.412) + QStringLiteral(" kg, ") +
                 FormatUtils::money(24.68) + QStringLiteral(" às 12:31. Confira no caixa."));
    auto *conferido =
        pagina.findChild<QPushButton *>(QStringLiteral("confirmarVendasNaoConfirmadas"));
    QVERIFY(conferido);
    QTest::mouseClick(conferido, Qt::LeftButton);
    // The box is hidden and not deleted, so the pointer taken earlier can still be asked.
    QTRY_VERIFY(!caixa->isVisible());
    QVERIFY(DiarioVendas::pendentes().isEmpty());
}

// With a local server that does not answer, its failure is shown and nothing is stored.
void TstConfiguracaoPage::servidorForaDoArNaoGravaNada() {
    Quadro quadro;
    const VinculacaoEntity vinculacao = salvarVinculacao(
        VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"), portaFechadaTeste());
    // A stored type is needed for the save to get past the comanda rules and reach the connection
    // test. The reusable type is used because it asks for no printer.
    ComandasConfigEntity comandas = ComandasConfigEntity::novo();
    comandas.tipo = EnumTipoComanda::comandaReutilizavel;
    ComandasConfigService().saveOrUpdate(comandas);
    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();
    controller.balancaConfig()->setTara(0.5);
    controller.vinculacao()->host = QStringLiteral("127.0.0.2");

    QTest::mouseClick(pagina.botaoVoltar(), Qt::LeftButton);
    // Allows more than the usual 5 s of QTRY_VERIFY, since the error appears only after the
    // connection attempt has ended.
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 15000);
    const QString mensagem =
        texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem"));
    // The exact wording depends on how the connection fails, so only two things are asked: there
    // is a text, and it shows no exception name.
    QVERIFY2(!mensagem.isEmpty() && !mensagem.contains(QStringLiteral("Exception")),
             qPrintable(mensagem));
    QCOMPARE(quadro.router->caminhoAtual(), QStringLiteral("/configuracoes/"));
    BancoLocal::fecharConexoes();
    QVERIFY(!BalancaConfigService().getFirst());
    QVERIFY(!ImpressoraConfigService().getFirst());
    QCOMPARE(ComandasConfigService().getFirst(), std::optional<ComandasConfigEntity>(comandas));
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(vinculacao));
}

// The database refusing the third record leaves the first two unstored as well, and the pairing
// record saved in the same transaction as it was.
void TstConfiguracaoPage::falhaDoBancoDesfazOsTres() {
    Quadro quadro;
    const VinculacaoEntity vinculacao =
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
    // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves the transaction open.
    // The records written before it therefore disappear only if the save itself rolls back. The
    // trigger fires on INSERT, which is what the save does here as the table is still empty.
    BancoLocal().getDb()->execute(
        QStringLiteral("CREATE TRIGGER recusa_comandas BEFORE INSERT ON comandas_config "
                       "BEGIN SELECT RAISE(ABORT, 'comandas recusadas'); END"));
    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();
    // Satisfies the comanda rules, so that the refusal comes from the database and not from the
    // checks before it.
    controller.comandasConfig()->setConfigComanda(EnumTipoComanda::comandaReutilizavel);
    controller.balancaConfig()->setTara(0.5);
    // Without a change in the pairing, the last comparison could not tell a rolled back record
    // from one that was written again.
    controller.vinculacao()->nomeEmpresa = QStringLiteral("Nome que não deve ficar");

    QTest::mouseClick(pagina.botaoVoltar(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    // Finding the trigger's own words proves that the save got as far as the third record.
    QVERIFY2(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem"))
                 .contains(QStringLiteral("comandas recusadas")),
             qPrintable(
                 texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem"))));
    QCOMPARE(quadro.router->caminhoAtual(), QStringLiteral("/configuracoes/"));
    BancoLocal::fecharConexoes();
    QVERIFY(!BalancaConfigService().getFirst());
    QVERIFY(!ImpressoraConfigService().getFirst());
    QVERIFY(!ComandasConfigService().getFirst());
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(vinculacao));
}

// Edited on the pages, tested against the real local server, stored together and read back
// from the file; the application goes to its start route.
void TstConfiguracaoPage::salvarIdaEVolta() {
    Quadro quadro;
    prepararVinculo(Vinculo::servidorNoAr);
    ConfiguracaoPage &pagina = quadro.abrir();
    // Leaving the route destroys the page, so the plain reference must not be used after the save;
    // the QPointer can still report the deletion.
    const QPointer<ConfiguracaoPage> guarda = &pagina;
    ConfiguracaoController &controller = *pagina.controller();
    controller.balancaConfig()->setTara(0.25);

    QTest::mouseClick(quadro.linha(pagina, QStringLiteral("Comandas")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<ComandasConfigPage *>(quadro.router->filhoAtual()));
    auto *comandas = qobject_cast<ComandasConfigPage *>(quadro.router->filhoAtual());
    QTest::mouseClick(comandas->linhaOpcao(EnumTipoComanda::comandaReutilizavel), Qt::LeftButton);

    QTest::mouseClick(quadro.linha(pagina, QStringLiteral("Servidor")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<ServidorConfigPage *>(quadro.router->filhoAtual()));
    auto *servidor = qobject_cast<ServidorConfigPage *>(quadro.router->filhoAtual());
    // Waits until the page has filled the field from the record, so that the text typed next is
    // not overwritten by it.
    QTRY_COMPARE(servidor->campoHost()->text(), m_trama->host());
    servidor->campoHost()->clear();
    QTest::keyClicks(servidor->campoHost(), QStringLiteral("localhost"));

    VigiaDialogos vigia;
    QTest::mouseClick(pagina.botaoVoltar(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(quadro.router->caminhoAtual(), QStringLiteral("/"), 15000);
    // Comparing the whole list also shows that no error or other dialog appeared on the way.
    QCOMPARE(vigia.vistos, QStringList{QStringLiteral("loadingDialog:Salvando configurações")});
    // One route left on the stack: the start page replaced the settings and did not open above
    // them.
    QCOMPARE(quadro.router->tamanhoPilha(), 1);
    QTRY_VERIFY(guarda.isNull());

    BancoLocal::fecharConexoes();
    const auto balanca = BalancaConfigService().getFirst();
    QVERIFY(balanca);
    QCOMPARE(balanca->tara, 0.25);
    // The printer was never touched, yet its record is stored with its defaults, because a save
    // writes all three records.
    const auto impressora = ImpressoraConfigService().getFirst();
    QVERIFY(impressora);
    QCOMPARE(impressora->habilitada, false);
    const auto registro = ComandasConfigService().getFirst();
    QVERIFY(registro);
    QCOMPARE(registro->tipo, std::optional<EnumTipoComanda>(EnumTipoComanda::comandaReutilizavel));
    QCOMPARE(registro->enviarAtendimento, true);
    const auto vinculacao = VinculacaoService().getFirst();
    QVERIFY(vinculacao);
    // The edited host is saved while the untouched port stays as it was.
    QCOMPARE(vinculacao->host, std::optional<QString>(QStringLiteral("localhost")));
    QCOMPARE(vinculacao->porta, std::optional<QString>(m_trama->porta()));
}

// `campo` selects the branch of the switch in the test. Rows 1 and 2 share a message, since a
// blank port and an absent one must be treated alike.
void TstConfiguracaoPage::balancaIncompletaNaoGrava_data() {
    QTest::addColumn<int>("campo");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("sem modelo") << 0 << QStringLiteral("Selecione o modelo.");
    QTest::newRow("porta em branco") << 1 << QStringLiteral("Informe a porta de comunicação.");
    QTest::newRow("sem porta") << 2 << QStringLiteral("Informe a porta de comunicação.");
    QTest::newRow("sem parity") << 3 << QStringLiteral("Selecione o parity de comunicação.");
    QTest::newRow("sem stop bits") << 4 << QStringLiteral("Selecione o stop bits de comunicação.");
}

// A scale record that could not be opened (nor read back) is refused with the communication
// test's text before anything is stored, whatever else is right.
void TstConfiguracaoPage::balancaIncompletaNaoGrava() {
    QFETCH(int, campo);
    QFETCH(QString, mensagem);
    Quadro quadro;
    prepararVinculo(Vinculo::lojaTeste);
    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();
    // Makes the comanda rules pass, which leaves the scale as the only possible reason for the
    // refusal.
    controller.comandasConfig()->setConfigComanda(EnumTipoComanda::comandaReutilizavel);
    BalancaConfigStore &balanca = *controller.balancaConfig();
    switch (campo) {
    case 0:
        balanca.setModeloBalanca(std::nullopt);
        break;
    case 1:
        // Two spaces are not an empty string, so this passes only if the check ignores blanks.
        balanca.setPorta(QStringLiteral("  "));
        break;
    case 2:
        balanca.setPorta(std::nullopt);
        break;
    case 3:
        balanca.setParity(std::nullopt);
        break;
    default:
        balanca.setStopBits(std::nullopt);
        break;
    }

    QTest::mouseClick(pagina.botaoVoltar(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             mensagem);
    QCOMPARE(quadro.router->caminhoAtual(), QStringLiteral("/configuracoes/"));
    BancoLocal::fecharConexoes();
    QVERIFY(!BalancaConfigService().getFirst());
    QVERIFY(!ComandasConfigService().getFirst());
}

// `estrago` is the SET part of an UPDATE and `coluna` the name the warning must mention. For
// example, the first row runs UPDATE balanca_config SET porta = NULL and expects both
// "balanca_config" and "porta" in the text.
void TstConfiguracaoPage::registroIlegivelAbreComPadrao_data() {
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("estrago");
    QTest::addColumn<QString>("coluna");
    QTest::newRow("balança sem porta") << QStringLiteral("balanca_config")
                                       << QStringLiteral("porta = NULL") << QStringLiteral("porta");
    QTest::newRow("balança sem modelo")
        << QStringLiteral("balanca_config") << QStringLiteral("modelo_balanca = NULL")
        << QStringLiteral("modelo_balanca");
    QTest::newRow("impressora com colunas em texto")
        << QStringLiteral("impressora_config") << QStringLiteral("numero_colunas = 'muitas'")
        << QStringLiteral("numero_colunas");
    QTest::newRow("comandas com itens estragados")
        << QStringLiteral("comandas_config") << QStringLiteral("item_comanda = '[1'")
        << QStringLiteral("item_comanda");
}

// A stored row that cannot be read does not lock the installer out: the frame opens with that
// record's default, says what was unreadable, and saving replaces the row.
void TstConfiguracaoPage::registroIlegivelAbreComPadrao() {
    QFETCH(QString, tabela);
    QFETCH(QString, estrago);
    QFETCH(QString, coluna);
    Quadro quadro;
    prepararVinculo(Vinculo::lojaTeste);
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    // Each record gets a recognisable value, such as this port, so that the checks after opening
    // can tell a stored record from a default one.
    balanca.balancaConfig.porta = QStringLiteral("/dev/ttyS7");
    balanca.tara = 0.2;
    BalancaConfigService().saveOrUpdate(balanca);
    ImpressoraConfigEntity impressora = ImpressoraConfigEntity::novo();
    impressora.nomeImpressora = QStringLiteral("Balcão");
    ImpressoraConfigService().saveOrUpdate(impressora);
    ComandasConfigEntity comandas = ComandasConfigEntity::novo();
    comandas.tipo = EnumTipoComanda::comandaReutilizavel;
    comandas.itensComanda = QStringList{QStringLiteral("Obrigado!")};
    ComandasConfigService().saveOrUpdate(comandas);
    // Plain SQL goes around the entities, which is how a value they would not write gets into the
    // table. Without a WHERE it hits the table's single row.
    BancoLocal().getDb()->execute(QStringLiteral("UPDATE %1 SET %2").arg(tabela, estrago));

    ConfiguracaoPage &pagina = quadro.abrir();
    ConfiguracaoController &controller = *pagina.controller();
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    const QString aviso =
        texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem"));
    QVERIFY2(aviso.contains(tabela) && aviso.contains(coluna), qPrintable(aviso));
    QCOMPARE(quadro.router->caminhoFilhoAtual(), QStringLiteral("/configuracoes/balanca_config/"));
    // The warning has to be closed before the back arrow is used further down.
    QTest::mouseClick(botao(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("FECHAR")),
                      Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("errorDialog")));

    // The unreadable record shows its defaults; the readable ones are as stored.
    const bool balancaIlegivel = tabela == QStringLiteral("balanca_config");
    // Only the damaged table falls back to its default. In the "balança sem porta" row the port is
    // that of novo(), while in the printer and comandas rows it is still /dev/ttyS7.
    QCOMPARE(controller.balancaConfig()->porta(),
             balancaIlegivel ? BalancaConfigEntity::novo().balancaConfig.porta
                             : balanca.balancaConfig.porta);
    QCOMPARE(controller.impressoraConfig()->nomeImpressora(),
             tabela == QStringLiteral("impressora_config")
                 ? ImpressoraConfigEntity::novo().nomeImpressora
                 : impressora.nomeImpressora);
    // Guards the comparison above: if the default name were also "Balcão", it would pass whichever
    // record had been loaded.
    QVERIFY(ImpressoraConfigEntity::novo().nomeImpressora != impressora.nomeImpressora);
    const bool comandasIlegivel = tabela == QStringLiteral("comandas_config");
    QCOMPARE(controller.comandasConfig()->itensComanda(),
             comandasIlegivel ? QStringList() : comandas.itensComanda);
    // The default record has no comanda type, so one must be chosen again or the save would be
    // refused. In the other rows the stored type was read and is enough.
    if (comandasIlegivel) {
        controller.comandasConfig()->setConfigComanda(EnumTipoComanda::comandaReutilizavel);
    }

    QTest::mouseClick(pagina.botaoVoltar(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(quadro.router->caminhoAtual(), QStringLiteral("/"), 15000);
    BancoLocal::fecharConexoes();
    const auto linhas =
        BancoLocal().getDb()->rawQuery(QStringLiteral("SELECT count(*) AS n FROM %1").arg(tabela));
    // Exactly one row: the save replaced the damaged record and did not add a second one beside
    // it.
    QCOMPARE(linhas.value(0).value(QStringLiteral("n")).toInt(), 1);
    QVERIFY(BalancaConfigService().getFirst());
    QVERIFY(ImpressoraConfigService().getFirst());
    QVERIFY(ComandasConfigService().getFirst());
}

// The row names become part of the picture's name, as in "configuracoes_tres_entradas".
void TstConfiguracaoPage::capturas_data() {
    QTest::addColumn<Vinculo>("vinculo");
    QTest::newRow("tres_entradas") << Vinculo::lojaTeste;
    QTest::newRow("quatro_entradas") << Vinculo::servidorForaDoAr;
}

void TstConfiguracaoPage::capturas() {
    QFETCH(Vinculo, vinculo);
    Quadro quadro;
    prepararVinculo(vinculo);
    ConfiguracaoPage &pagina = quadro.abrir();
    QTest::mouseClick(quadro.linha(pagina, QStringLiteral("Comandas")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<ComandasConfigPage *>(quadro.router->filhoAtual()));
    // The colour is sampled inside the bar, so the animation must have reached the full width of 8
    // first.
    QTRY_COMPARE(pagina.linhasMenu().at(2)->larguraBarra(), 8.0);
    // Lets pending layout and paint events run before the page is grabbed.
    QCoreApplication::processEvents();
    const QImage imagem = pagina.grab().toImage();
    QCOMPARE(imagem.size(), QSize(1280, 720));
    // The selection bar in the primary colour at the left of the selected line.
    const QPoint barra = pagina.linhasMenu().at(2)->mapTo(
        &pagina, QPoint(3, pagina.linhasMenu().at(2)->height() / 2));
    QCOMPARE(imagem.pixelColor(barra), Theme::primaria);
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("configuracoes_") + QTest::currentDataTag()));
}

// Provides main() with an application object. The .moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstConfiguracaoPage)
#include "tst_configuracao_page.moc"
