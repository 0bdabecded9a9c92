#include "simulador_processo.h"

#include "configuracao/configuracao_module.h"
#include "core/router.h"
#include "pesagem/pesagem_module.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/ambiente_teste.h"
#include "support/apoio_configuracao.h"
#include "support/banco_teste.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/coro_test.h"
#include "support/janela_rotas_teste.h"
#include "support/rede_teste.h"
#include "theme/theme.h"
#include "vinculacao/vinculacao_module.h"
#include "vinculacao/vinculacao_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace DialogosTeste;

namespace {

// Kept as bytes because it is written to the environment; Tela converts it to text for the
// simulator, so both sides hold the same key.
const QByteArray chaveTeste = QByteArrayLiteral("Y2hhdmUtZGEtdGVsYS1kZS12aW5jdWxhY2Fv");

// Pairing at "/vincular" as in the application; the settings are a plain page here.
class RaizTeste : public Module {
public:
    std::vector<ModuleImport> imports() const override {
        // Settings and weighing are imported but get no route from their modules here: only the
        // pairing module is mounted below.
        return {importar<VinculacaoModule>(), importar<ConfiguracaoModule>(),
                importar<PesagemModule>()};
    }
    std::vector<Route> routes() const override {
        // Plain pages are enough for the start and the settings, since the cases check only which
        // path was reached.
        return {rotaSimples(QStringLiteral("/"), QStringLiteral("inicio")),
                Route::module<VinculacaoModule>(QStringLiteral("/vincular")),
                rotaSimples(QStringLiteral("/configuracoes"), QStringLiteral("configuracoes"))};
    }
};

// The pairing screen in a window, over a settings database of its own, talking to the
// pairing-service stand-in.
struct Tela {
    Tela() {
        // The key is put in the environment before the router and its modules exist.
        ambiente.definir("QUILORA_VINCULACAO_WS_CHAVE", chaveTeste);
        // A fixed size gives the saved captures the same layout on each run.
        janela.resize(1280, 800);
        router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
    }
    // Takes the window and router down together in the destructor body, while the environment, the
    // simulator and the data folder are still alive, since fields are destroyed only after it.
    ~Tela() { desmontarJanela(janela, router); }

    // Separate from the constructor because some cases need a dead port, a server of their own or
    // no service at all. The address is known only once the simulator has started, and the cases
    // call this before abrir. It returns false when the start fails, so the caller's QVERIFY can
    // end the case.
    bool comSimulador() {
        if (!simulador.iniciar()) {
            return false;
        }
        ambiente.definir("QUILORA_VINCULACAO_WS_URL", simulador.endereco().toUtf8());
        return true;
    }

    VinculacaoPage &abrir() {
        // rodar returns the error of the navigation, so a true condition here means that it
        // failed. qFatal is used because QVERIFY contains a plain return, which does not compile
        // in a function that returns a reference.
        if (rodar(router->navegar(QStringLiteral("/vincular/")))) {
            qFatal("rota de vinculação");
        }
        auto *pagina = qobject_cast<VinculacaoPage *>(router->paginaAtual());
        if (!pagina) {
            qFatal("rota de vinculação sem a tela");
        }
        janela.show();
        // Focus and key events depend on a window that is really on screen, so the page is handed
        // out only after that.
        if (!QTest::qWaitForWindowExposed(&janela)) {
            qFatal("janela não exposta");
        }
        return *pagina;
    }

    // Types as a user does, then Enter on the screen.
    void digitarEEnviar(VinculacaoPage &pagina, const QString &texto) {
        // An empty text types nothing, which is how the row for an empty field gets a bare Enter.
        QTest::keyClicks(pagina.campoCpfCnpj(), texto);
        // Enter goes to the window and not to the field, so Qt delivers it by focus, as with a
        // real keyboard.
        QTest::keyClick(janela.windowHandle(), Qt::Key_Return);
    }

    // The order of these fields matters: they are built from top to bottom and destroyed in
    // reverse, so the data folder and the environment exist before the simulator, window and
    // router and outlast them.
    PastaDadosTemporaria dir;
    AmbienteTeste ambiente;
    // Codes last 300 s here, so none expires and is replaced while a case is looking at it.
    SimuladorProcesso simulador{QString::fromLatin1(chaveTeste), 300};
    QStackedWidget janela;
    std::unique_ptr<Router> router;
};

} // namespace

// The cases share nothing but the theme: each makes its own Tela, with a new data folder, and so
// starts without a pairing.
class TstVinculacaoPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void empresaTesteVaiDiretoParaPesagem();
    void codigoComQrEServidorLocal();
    void campoInvalidoNaoConecta_data();
    void campoInvalidoNaoConecta();
    void falhaMostraCodigoNaoEncontrado();
    void conectandoMantemBotaoEFoco();
    void outroAplicativoNaoGrava();
    void dadosInvalidosNaoGravam_data();
    void dadosInvalidosNaoGravam();
};

// Qt Test calls this once before the first case. The theme applies to the whole application, and
// the cast holds because QTEST_MAIN creates a QApplication.
void TstVinculacaoPage::initTestCase() {
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

// The test company's number and Enter pair with the test store: its three records are stored,
// so the weighing opens at once instead of the settings.
void TstVinculacaoPage::empresaTesteVaiDiretoParaPesagem() {
    // No simulator is started and no address is set, as the test company pairs without the
    // service.
    Tela tela;
    VinculacaoPage &pagina = tela.abrir();
    QVERIFY(pagina.campoCpfCnpj()->hasFocus());
    QVERIFY(salvarCaptura(&tela.janela, QStringLiteral("vinculacao_etapa1")));
    QTest::keyClicks(pagina.campoCpfCnpj(), QStringLiteral("11222333000181"));
    // The field adds the punctuation while the digits are typed. The stored record checked further
    // down holds the digits alone.
    QCOMPARE(pagina.campoCpfCnpj()->text(), QStringLiteral("11.222.333/0001-81"));
    QTest::keyClick(tela.janela.windowHandle(), Qt::Key_Return);
    // The root gives the weighing no path of its own, so it is reached at one below "/vincular".
    QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(), QStringLiteral("/vincular/vinculacao/"),
                              20000);
    // A single entry on the stack means that the pairing screen was replaced, so there is no way
    // back to it.
    QCOMPARE(tela.router->tamanhoPilha(), 1);

    // The reads below then go through newly opened connections and show what was really stored.
    BancoLocal::fecharConexoes();
    const auto vinculacao = VinculacaoService().getFirst();
    QVERIFY(vinculacao);
    QCOMPARE(vinculacao->aplicativo, VinculacaoAplicativoEnum::lojaTeste);
    QCOMPARE(vinculacao->cpfCnpj, QStringLiteral("11222333000181"));
    QVERIFY(!vinculacao->servidorLocal);
    // These are the scale, printer and order-card settings that come with the test store. With
    // them in place there is nothing left to configure, which is why the route above is not the
    // settings.
    QVERIFY(BalancaConfigService().getFirst());
    const auto impressora = ImpressoraConfigService().getFirst();
    QVERIFY(impressora);
    QCOMPARE(impressora->nomeImpressora, QStringLiteral("Impressora Mock"));
    QVERIFY(impressora->habilitada);
    const auto comandas = ComandasConfigService().getFirst();
    QVERIFY(comandas);
    QCOMPARE(comandas->tipo, std::optional<EnumTipoComanda>(EnumTipoComanda::comandaImpressa));
}

// A CPF/CNPJ gets a code shown large with a QR image that reads back as the code and a running
// countdown; the local management system's confirmation stores a local-server pairing, and
// without scale settings the guard sends the device to the settings.
void TstVinculacaoPage::codigoComQrEServidorLocal() {
    Tela tela;
    QVERIFY(tela.comSimulador());
    VinculacaoPage &pagina = tela.abrir();
    tela.digitarEEnviar(pagina, QStringLiteral("12345678000195"));
    // The code may be painted before the connection's answer moves the page to its second step:
    // the step is what is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(pagina.controller()->etapa(), 2, 20000);
    QVERIFY(!pagina.rotuloCodigo()->text().isEmpty());
    QVERIFY(pagina.etapa2()->isVisible());
    QVERIFY(!pagina.etapa1()->isVisible());
    const QString codigo = pagina.rotuloCodigo()->text();
    QCOMPARE(tela.simulador.codigos(), QStringList{codigo});
    QCOMPARE(LeitorCodigoBarras::decodificarQrCode(pagina.qrCode()->grab().toImage()),
             QStringList{codigo});
    QTRY_VERIFY(pagina.barraContagem()->correndo());
    QVERIFY(pagina.barraContagem()->fracao() > 0.9);
    QCOMPARE(pagina.rotuloCodigo()->font().pointSize(), 60);
    // Enter on the second step asks for nothing.
    QTest::keyClick(tela.janela.windowHandle(), Qt::Key_Return);
    QTest::qWait(200);
    QCOMPARE(tela.simulador.comecam(QStringLiteral("conexao ")), 1);
    QCOMPARE(tela.simulador.codigos().size(), 1);
    QVERIFY(salvarCaptura(&tela.janela, QStringLiteral("vinculacao_etapa2")));

    tela.simulador.comando(QStringLiteral("trama 192.168.0.20 5432"));
    QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(), QStringLiteral("/configuracoes/"),
                              20000);
    BancoLocal::fecharConexoes();
    const auto vinculacao = VinculacaoService().getFirst();
    QVERIFY(vinculacao);
    QCOMPARE(vinculacao->aplicativo, VinculacaoAplicativoEnum::trama);
    QVERIFY(vinculacao->servidorLocal);
    QCOMPARE(vinculacao->host, std::optional<QString>(QStringLiteral("192.168.0.20")));
    QCOMPARE(vinculacao->porta, std::optional<QString>(QStringLiteral("5432")));
    QVERIFY(!BalancaConfigService().getFirst());
}

void TstVinculacaoPage::campoInvalidoNaoConecta_data() {
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("vazio") << QString() << QStringLiteral("Campo obrigatório");
    // The check digits for 123456789 are 09, so a number ending in 00 has the right length but
    // fails.
    QTest::newRow("CPF com dígito errado")
        << QStringLiteral("12345678900") << QStringLiteral("CPF/CNPJ inválido");
    // The number the other cases use ends in 95; only its last digit is changed here.
    QTest::newRow("CNPJ com dígito errado")
        << QStringLiteral("12345678000196") << QStringLiteral("CPF/CNPJ inválido");
}

// A field that does not pass shows its message and no connection is made.
void TstVinculacaoPage::campoInvalidoNaoConecta() {
    QFETCH(QString, digitado);
    QFETCH(QString, mensagem);
    Tela tela;
    QVERIFY(tela.comSimulador());
    VinculacaoPage &pagina = tela.abrir();
    // The error must not show before the first attempt, otherwise the wait below would prove
    // nothing.
    QVERIFY(!pagina.erroCampo()->isVisible());
    tela.digitarEEnviar(pagina, digitado);
    QTRY_VERIFY(pagina.erroCampo()->isVisible());
    QCOMPARE(pagina.erroCampo()->text(), mensagem);
    // The field is sent a second time with the button, so both ways of submitting are covered by
    // the count of 0 connections.
    QTest::mouseClick(pagina.botaoVincular(), Qt::LeftButton);
    // Leaves time for a connection that should not happen to appear in the simulator's log.
    QTest::qWait(300);
    QCOMPARE(tela.simulador.comecam(QStringLiteral("conexao ")), 0);
    QCOMPARE(pagina.controller()->etapa(), 1);
}

// No pairing service: "Código não encontrado", then step 1 with the typed text kept.
void TstVinculacaoPage::falhaMostraCodigoNaoEncontrado() {
    Tela tela;
    // portaFechadaTeste gives a port where nothing listens, so the connection is refused at once
    // and the wait for the dialog is short.
    tela.ambiente.definir("QUILORA_VINCULACAO_WS_URL",
                          (QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()).toUtf8());
    VinculacaoPage &pagina = tela.abrir();
    QTest::keyClicks(pagina.campoCpfCnpj(), QStringLiteral("12345678000195"));
    QTest::mouseClick(pagina.botaoVincular(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")), 20000);
    QDialog *dialogo = dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog"));
    QCOMPARE(texto(dialogo, QStringLiteral("mensagem")),
             QStringLiteral("Não foi possível encontrar o código de vinculação."));
    QVERIFY(salvarCaptura(dialogo, QStringLiteral("vinculacao_codigo_nao_encontrado")));
    // Checked while the dialog is still open: the screen behind it is already back at step 1, with
    // the field enabled and its text formatted as before.
    QCOMPARE(pagina.controller()->etapa(), 1);
    QVERIFY(pagina.campoCpfCnpj()->isEnabled());
    QCOMPARE(pagina.campoCpfCnpj()->text(), QStringLiteral("12.345.678/0001-95"));
    QTest::mouseClick(botao(dialogo, QStringLiteral("OK")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")));
    BancoLocal::fecharConexoes();
    QVERIFY(!VinculacaoService().getFirst());
}

// The README's steps: the number typed at once goes into the field (it has the keyboard), Enter
// connects; meanwhile "Vincular" keeps its text with a white spinner on its orange; after "Código
// não encontrado" the field has the keyboard again.
void TstVinculacaoPage::conectandoMantemBotaoEFoco() {
    Tela tela;
    // Takes the connection and never answers it, until the test drops it.
    QTcpServer servico;
    // Without a port number the system picks a free one. A listening socket accepts the TCP
    // connection by itself, but the WebSocket handshake gets no reply, so the screen stays in its
    // connecting state for as long as the checks need.
    QVERIFY(servico.listen(QHostAddress::LocalHost));
    tela.ambiente.definir(
        "QUILORA_VINCULACAO_WS_URL",
        QStringLiteral("ws://127.0.0.1:%1/api/v1").arg(servico.serverPort()).toUtf8());
    VinculacaoPage &pagina = tela.abrir();
    QTRY_VERIFY(pagina.campoCpfCnpj()->hasFocus());
    // Keys go to the window and not to the field: the text can only arrive if the field has the
    // focus. toLatin1 is enough because only digits are typed.
    const auto digitarNaJanela = [&tela](const QString &texto) {
        for (const QChar c : texto) {
            QTest::keyClick(tela.janela.windowHandle(), c.toLatin1());
        }
    };
    digitarNaJanela(QStringLiteral("12345678000195"));
    QCOMPARE(pagina.campoCpfCnpj()->text(), QStringLiteral("12.345.678/0001-95"));
    QTest::keyClick(tela.janela.windowHandle(), Qt::Key_Return);

    QTRY_VERIFY(pagina.controller()->loading());
    QPushButton *vincular = pagina.botaoVincular();
    QCOMPARE(vincular->text(), QStringLiteral("Vincular"));
    QVERIFY(pagina.giro()->isActive());
    // The spinner is white: the button is no blank orange block.
    const QImage giro = vincular->icon().pixmap(vincular->iconSize()).toImage();
    // Counts the pixels that are almost opaque and almost white, with alpha above 200 and
    // lightness above 240 out of 255. The blended edges of the drawing are left out, and more than
    // 10 such pixels are enough to prove that something white is drawn.
    int brancos = 0;
    for (int y = 0; y < giro.height(); ++y) {
        for (int x = 0; x < giro.width(); ++x) {
            const QColor cor = giro.pixelColor(x, y);
            brancos += cor.alpha() > 200 && cor.lightness() > 240 ? 1 : 0;
        }
    }
    QVERIFY2(brancos > 10, qPrintable(QString::number(brancos)));
    QVERIFY(salvarCaptura(&tela.janela, QStringLiteral("vinculacao_conectando")));

    // nextPendingConnection returns null when nothing is waiting, and deleting null would drop no
    // connection, so the wait has to come first.
    QTRY_VERIFY(servico.hasPendingConnections());
    // Deleting the socket closes it, which ends the unanswered handshake and makes the attempt
    // fail.
    delete servico.nextPendingConnection();
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")), 20000);
    QVERIFY(!pagina.giro()->isActive());
    QTest::mouseClick(
        botao(dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")), QStringLiteral("OK")),
        Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")));
    QTRY_VERIFY(pagina.campoCpfCnpj()->hasFocus());
    // Sent to the window again, so the missing last digit proves that the field really takes the
    // keys. The rest of the number keeps its punctuation.
    QTest::keyClick(tela.janela.windowHandle(), Qt::Key_Backspace);
    QCOMPARE(pagina.campoCpfCnpj()->text(), QStringLiteral("12.345.678/0001-9"));
}

// A code confirmed in an application this scale cannot work with stores nothing: its text is
// shown and the screen stays.
void TstVinculacaoPage::outroAplicativoNaoGrava() {
    Tela tela;
    QVERIFY(tela.comSimulador());
    VinculacaoPage &pagina = tela.abrir();
    tela.digitarEEnviar(pagina, QStringLiteral("12345678000195"));
    QTRY_COMPARE_WITH_TIMEOUT(pagina.controller()->etapa(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!pagina.rotuloCodigo()->text().isEmpty(), 20000);
    tela.simulador.comando(QStringLiteral("outro"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 20000);
    QVERIFY2(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem"))
                 .contains(QStringLiteral("Outro aplicativo")),
             qPrintable(
                 texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem"))));
    QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/vincular/"));
    BancoLocal::fecharConexoes();
    QVERIFY(!VinculacaoService().getFirst());
    QVERIFY(!BalancaConfigService().getFirst());
}

void TstVinculacaoPage::dadosInvalidosNaoGravam_data() {
    QTest::addColumn<QString>("comando");
    QTest::addColumn<QString>("mensagem");
    // The host "x,/tmp/s" has no space, so it reaches the simulator as one word of the command.
    // The expected message quotes it in full.
    QTest::newRow("host com pasta de socket")
        << "trama x,/tmp/s 5432"
        << "O serviço de vinculação enviou um endereço de servidor inválido: \"x,/tmp/s\". A "
           "vinculação não foi salva.";
    // The host is a valid address here, so only the port can be the reason: 70000 is above 65535.
    QTest::newRow("porta fora da faixa")
        << "trama 192.168.0.20 70000"
        << "O serviço de vinculação enviou uma porta inválida: \"70000\". A vinculação não foi "
           "salva.";
}

// Pairing data that the connection must not use is refused with its reason: nothing is stored,
// the screen is back at the first step.
void TstVinculacaoPage::dadosInvalidosNaoGravam() {
    QFETCH(QString, comando);
    QFETCH(QString, mensagem);
    Tela tela;
    QVERIFY(tela.comSimulador());
    VinculacaoPage &pagina = tela.abrir();
    tela.digitarEEnviar(pagina, QStringLiteral("12345678000195"));
    QTRY_COMPARE_WITH_TIMEOUT(pagina.controller()->etapa(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!pagina.rotuloCodigo()->text().isEmpty(), 20000);
    tela.simulador.comando(comando);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 20000);
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             mensagem);
    QCOMPARE(pagina.controller()->etapa(), 1);
    QVERIFY(!pagina.controller()->contagemAtiva());
    QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/vincular/"));
    BancoLocal::fecharConexoes();
    QVERIFY(!VinculacaoService().getFirst());
    QVERIFY(!BalancaConfigService().getFirst());
}

// Widgets need a full QApplication, which this macro creates, unlike the guiless one used for
// tests of the controller alone.
QTEST_MAIN(TstVinculacaoPage)
#include "tst_vinculacao_page.moc"
