/*
 * Drives the scale settings page as a user would, with mouse and key events, and checks the
 * widgets, the shared store and the serial port behind it. A simulated scale on a pseudo-terminal
 * sends the frames, while an installed serial plugin decides which ports are listed and records
 * what is done with them. The usual path is to build a store, show the page on it, act on its
 * controls, wait for a named dialog, then compare texts, store values and open descriptors. Plugin
 * and store have to be ready before the page is built, because the page shows its lists and
 * starting values from them. The last tests put the page inside the real settings frame and save
 * images for a person to look at.
 */
#include "balanca_config/balanca_config_module.h"
#include "balanca_config/balanca_config_page.h"
#include "balanca_config/informar_porta_dialog.h"
#include "balanca_config/opcoes_porta_dialog.h"
#include "configuracao/configuracao_module.h"
#include "configuracao/configuracao_page.h"
#include "core/router.h"
#include "pesagem/pesagem_module.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "scale/balanca_exception.h"
#include "scale/deteccao_balanca.h"
#include "scale/leitura_balanca.h"
#include "scale/serial_plugin.h"
#include "support/apoio_configuracao.h"
#include "support/balanca_pty.h"
#include "support/coro_test.h"
#include "support/janela_rotas_teste.h"
#include "support/plugin_registro.h"
#include "support/registros_teste.h"
#include "theme/theme.h"
#include "widgets/checkbox_form_field.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// Start and end bytes of a frame, the ASCII STX and ETX control codes.
constexpr char stx = 0x02;
constexpr char etx = 0x03;

// Builds a frame of five digits with no decimal point: "00350" becomes seven bytes, and the tests
// expect it to read as 0.35, so the last three digits are thousandths.
QByteArray curto(const QByteArray &cinco) {
    return QByteArray(1, stx) + cinco + QByteArray(1, etx);
}
// The longer form carries its own decimal point and ends in a carriage return instead of ETX:
// "02.000" is expected to read as 2.0.
QByteArray longo(const QByteArray &seis) {
    return QByteArray(1, stx) + seis + "\r";
}

// The page shown alone in a window, as the settings frame's area shows it.
struct Janela {
    // Aborts the whole run if the page does not appear: a QVERIFY here would just return from the
    // constructor, and the test would go on clicking in a window that is not there.
    explicit Janela(std::shared_ptr<BalancaConfigStore> store)
        : pagina(new BalancaConfigPage(std::make_shared<BalancaConfigController>(),
                                       std::move(store))) {
        pagina->resize(980, 720);
        pagina->show();
        if (!QTest::qWaitForWindowExposed(pagina)) {
            qFatal("página não exibida");
        }
    }
    // Dialogs go first, since they may still belong to an operation of the page. The QPointer
    // turns null if the page has already been deleted, which makes the delete harmless.
    ~Janela() {
        fecharDialogosRestantes();
        delete pagina.data();
    }
    QPointer<BalancaConfigPage> pagina;
};

// A scale on `porta` that answers requests: Toledo 9600 8N1.
std::shared_ptr<BalancaConfigStore> storeToledo(const QString &porta,
                                                bool leituraContinua = false) {
    // Model, parity and stop bits keep the defaults of novo(); the tests rely on these being
    // Toledo and parity none. Tests that need another value set it on the returned store before
    // building the page, so that it counts as the starting state and not as an edit.
    BalancaConfigEntity entidade = BalancaConfigEntity::novo();
    entidade.balancaConfig.porta = porta;
    entidade.balancaConfig.baudRate = 9600;
    entidade.balancaConfig.sleep = 200;
    entidade.balancaConfig.leituraContinua = leituraContinua;
    return BalancaConfigStoreFactory::fromEntity(entidade);
}

// Descriptors of this process open on `caminho`: a closed port has none.
int descritoresAbertos(const QString &caminho) {
    // Reads the links in /proc/self/fd, so it works on Linux only. Each link is compared with
    // `caminho` as text, so the caller must pass the device's real path and not a symbolic link to
    // it.
    int n = 0;
    // QDir::System is needed because a link to a terminal device is not a regular file and would
    // otherwise be left out of the listing, giving a count of 0 for an open port.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        n += QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) == caminho ? 1 : 0;
    }
    return n;
}

// Returns the visible labels in display order, so that a single comparison covers content, order
// and repeated entries.
QStringList itens(QComboBox *combo) {
    QStringList textos;
    for (int i = 0; i < combo->count(); ++i) {
        textos << combo->itemText(i);
    }
    return textos;
}

// Chooses an item with the keyboard, as a user does on a closed drop-down.
void escolher(QComboBox *combo, const QString &texto) {
    // Finds the first entry whose label matches exactly. A label that is missing fails the test
    // but returns from this helper only, so the caller goes on to its next line.
    const int alvo = combo->findText(texto);
    QVERIFY2(alvo >= 0, qPrintable(texto));
    // With nothing chosen the index is -1, and Down enters the list. The loops then move one entry
    // per key: from 9600 at index 2 to 115200 at index 3 takes one Down.
    if (combo->currentIndex() < 0) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() < alvo) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > alvo) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
    QCOMPARE(combo->currentText(), texto);
}

// Types any text, accents included, one key event per character.
void digitar(QWidget *campo, const QString &texto) {
    // The character travels as the text of the event with no key code, so the "á" of "Automática"
    // needs no matching Qt::Key value.
    for (const QChar c : texto) {
        QTest::sendKeyEvent(QTest::Click, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Empties the field with a real Backspace over the selection, so that clearing is an edit like any
// other and passes through the field's own input handling. An empty `texto` leaves the field
// empty.
void substituirTexto(QLineEdit *campo, const QString &texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// The port was closed or released by the code under test.
bool portaFechada(const RegistroPortas &registro, const QString &porta) {
    // The log holds one line per action, as port and action joined by a colon, and contains()
    // compares whole lines. A close on another port therefore does not count.
    return registro.linhas().contains(porta + QStringLiteral(":close")) ||
           registro.linhas().contains(porta + QStringLiteral(":liberar"));
}

// Searches inside the joined log, unlike portaFechada, so a device made for any port at all is
// found.
bool criouDispositivo(const RegistroPortas &registro) {
    return registro.linhas().join(QLatin1Char(' ')).contains(QStringLiteral(":criar"));
}

// A machine whose port enumeration fails.
class PluginSemLista final : public SerialPlugin {
public:
    QStringList listarPortasDisponiveis() override {
        // falhaAoListarPortas expects this message word for word in the error dialog.
        throw SerialPortException(QStringLiteral("Falha ao listar as portas."), 5);
    }
    std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta, std::optional<int> t) override {
        // Devices can still be made, so listing the ports is the one thing that fails here.
        return std::make_unique<DispositivoSerial>(porta, t);
    }
};

// The settings route below a start page, as in the application.
class RaizTeste : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<PesagemModule>()}; }
    std::vector<Route> routes() const override {
        // The "/" route is where leaving the settings ends; quadroGravaAsEdicoes waits for it as
        // the sign that the frame has finished.
        return {rotaSimples(QStringLiteral("/"), QStringLiteral("inicio")),
                Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes"))};
    }
};

// Drives the "Opções" dialog to the manual port dialog.
InformarPortaDialog *abrirInformarPorta(BalancaConfigPage &pagina) {
    // Returns null on a timeout, because the QVERIFY macros contain a plain return and cannot be
    // used in a function with a result. Callers have to check the pointer before using it.
    QTest::mouseClick(pagina.botaoNaoEncontrei(), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return dialogoAberto(QStringLiteral("opcoesPortaDialog")); },
                         10000)) {
        return nullptr;
    }
    // The cast has no run-time check; it relies on the object name belonging to this dialog class
    // alone.
    auto *opcoes =
        static_cast<OpcoesPortaDialog *>(dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    QTest::mouseClick(opcoes->botao(OpcoesPortaDialog::Opcao::informarManualmente), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return dialogoAberto(QStringLiteral("informarPortaDialog")); },
                         10000)) {
        return nullptr;
    }
    return static_cast<InformarPortaDialog *>(dialogoAberto(QStringLiteral("informarPortaDialog")));
}

// Returns once the options dialog has closed, which can be before the new list has arrived.
// Callers therefore wait for the list with a QTRY macro.
void atualizarLista(BalancaConfigPage &pagina) {
    QTest::mouseClick(pagina.botaoNaoEncontrei(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    auto *opcoes =
        static_cast<OpcoesPortaDialog *>(dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    QCOMPARE(opcoes->botao(OpcoesPortaDialog::Opcao::atualizarLista)->text(),
             QStringLiteral("Atualizar a lista de portas disponíveis"));
    QTest::mouseClick(opcoes->botao(OpcoesPortaDialog::Opcao::atualizarLista), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("opcoesPortaDialog")));
}

// What the scale does in each row of testarComunicacao. The "continua" cases differ in which side
// is continuous: in continuaLidaPorPedido the scale streams while the store is set to ask for each
// weight.
enum class Cenario {
    pratoCurto,
    pratoLongoInteiro,
    continuaComPrato,
    continuaMuda,
    continuaLidaPorPedido,
    semResposta,
    velocidadeErrada,
    portaInexistente,
    outroFormato
};

// Which parameter is taken away before testing. The port has three forms of missing (empty text,
// blanks and no value), and all three must give the same message.
enum class Faltando {
    modelo,
    modeloEPorta,
    portaVazia,
    portaEmBranco,
    portaAusente,
    parity,
    stopBits
};

// The two ways to leave a test that is still waiting for a weight: its own button, or the page
// being destroyed under it.
enum class Fim { cancelar, fecharPagina };

} // namespace

// Test data columns hold their values by metatype, so the enums have to be declared to Qt. The
// macro specialises a Qt template and so stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Cenario)
Q_DECLARE_METATYPE(Faltando)
Q_DECLARE_METATYPE(Fim)

class TstBalancaConfigPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots through the meta-object: initTestCase runs once, init and cleanup
    // run around every data row, and a slot ending in _data supplies the rows for the slot of the
    // same name.
    void initTestCase();
    void init();
    void cleanup();

    void testarComunicacao_data();
    void testarComunicacao();
    void faltandoNaoAbrePorta_data();
    void faltandoNaoAbrePorta();
    void cancelarFechaAPorta_data();
    void cancelarFechaAPorta();
    void listasOferecidas_data();
    void listasOferecidas();
    void portasPorNomesEstaveis_data();
    void portasPorNomesEstaveis();
    void camposEditamOStore();
    void portaManual_data();
    void portaManual();
    void opcoesSemEscolhaNadaMudam();
    void falhaAoListarPortas();
    void quadroGravaAsEdicoes();
    void detectarBalanca();
    void capturas();

private:
    // Lives for one data row: made in init, destroyed in cleanup.
    std::unique_ptr<PastaDadosTemporaria> m_dir;
};

void TstBalancaConfigPage::initTestCase() {
    // Applied before any widget exists, so every page and dialog is built with the application's
    // look. The dereference depends on QTEST_MAIN having made a QApplication.
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void TstBalancaConfigPage::init() {
    // Each row starts with its own folder, so a record saved by one row cannot be found by the
    // next; testarComunicacao checks that no record exists at its end.
    m_dir = std::make_unique<PastaDadosTemporaria>();
}

void TstBalancaConfigPage::cleanup() {
    // Also runs after a failed check, which leaves the test early with its dialogs still open.
    // They are closed while the data folder still exists, and the folder goes before init makes
    // the next one.
    fecharDialogosRestantes();
    m_dir.reset();
}

void TstBalancaConfigPage::testarComunicacao_data() {
    QTest::addColumn<Cenario>("cenario");
    QTest::addColumn<QString>("dialogo");
    QTest::addColumn<QString>("mensagem");
    // The weights end in a plain decimal with trailing zeros dropped but at least one decimal
    // kept: 0.350 shows as 0.35 and 2.000 as 2.0.
    const QString sucesso = QStringLiteral("Comunicação realizada com sucesso!\nPeso: ");
    QTest::newRow("toledo com prato") << Cenario::pratoCurto << "successDialog" << sucesso + "0.35";
    QTest::newRow("peso inteiro") << Cenario::pratoLongoInteiro << "successDialog"
                                  << sucesso + "2.0";
    QTest::newRow("contínua com prato")
        << Cenario::continuaComPrato << "successDialog" << sucesso + "1.25";
    QTest::newRow("contínua muda") << Cenario::continuaMuda << "errorDialog"
                                   << "Não foi possível obter o peso da balança.";
    // The scale sends without being asked while the store has continuous reading off. The expected
    // text is about that setting and not a general reading failure.
    QTest::newRow("contínua lida por pedido")
        << Cenario::continuaLidaPorPedido << "errorDialog" << TextosBalanca::leituraContinua;
    QTest::newRow("por pedido sem resposta")
        << Cenario::semResposta << "errorDialog" << TextosBalanca::respostaIlegivel;
    // Shares its text with the silent scale above: bytes that form no frame are reported like no
    // answer at all.
    QTest::newRow("velocidade errada")
        << Cenario::velocidadeErrada << "errorDialog" << TextosBalanca::respostaIlegivel;
    QTest::newRow("porta inexistente")
        << Cenario::portaInexistente << "errorDialog" << TextosBalanca::erroPorta;
    // A Urano scale with the Toledo model chosen: told at once, not a wait until cancelled.
    QTest::newRow("outro formato") << Cenario::outroFormato << "errorDialog"
                                   << "A balança respondeu, mas não no formato Toledo";
}

// The test under "Pesando item...": the first weight as a plain decimal, or the scale's own
// error text; the port is closed afterwards either way.
void TstBalancaConfigPage::testarComunicacao() {
    QFETCH(Cenario, cenario);
    QFETCH(QString, dialogo);
    QFETCH(QString, mensagem);
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // continuaLidaPorPedido is left out, since its point is the mismatch between a streaming scale
    // and a store that polls.
    const bool continua = cenario == Cenario::continuaComPrato || cenario == Cenario::continuaMuda;
    // A path inside the row's own new folder, so no device can exist there by chance.
    const QString porta = cenario == Cenario::portaInexistente
                              ? m_dir->path() + QStringLiteral("/ttyNaoExiste")
                              : balanca.porta();
    // Declared before the page and so destroyed after it: the page has this plugin for its whole
    // life.
    PluginInstalado plugin({balanca.porta()});
    switch (cenario) {
    case Cenario::pratoCurto:
        // Sets what the scale answers to each request, whereas enviarContinuamente sends on its
        // own at the given interval.
        balanca.definirPadrao(curto("00350"));
        break;
    case Cenario::pratoLongoInteiro:
        balanca.definirPadrao(longo("02.000"));
        break;
    case Cenario::continuaComPrato:
        balanca.enviarContinuamente(curto("01250"), 100ms);
        break;
    case Cenario::continuaLidaPorPedido:
        balanca.enviarContinuamente(curto("00500"), 50ms);
        break;
    case Cenario::velocidadeErrada:
        // None of these bytes is the 0x02 that opens the frames built by curto and longo, so there
        // is no start of a frame to find.
        balanca.definirPadrao(QByteArray("\x82\x91\xA5\xF0\x03"));
        break;
    case Cenario::outroFormato:
        // The same line that detectarBalanca recognises as the Urano model, here read with the
        // Toledo model chosen.
        balanca.definirPadrao(QByteArray("PESO L: 0,350 kg\r\n"));
        break;
    // No script is needed: the first two cases want a silent scale, and in the third the page is
    // given a different path.
    case Cenario::continuaMuda:
    case Cenario::semResposta:
    case Cenario::portaInexistente:
        break;
    }
    auto store = storeToledo(porta, continua);
    Janela janela(store);
    // Starts watching before the click, so the waiting dialog is recorded even if the answer comes
    // so fast that it closes almost at once.
    VigiaDialogos vigia;
    QTest::mouseClick(janela.pagina->botaoTestar(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(dialogo), 20000);
    // value(0) gives an empty string when nothing was recorded, so a missing dialog fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(vigia.vistos.value(0), QStringLiteral("loadingDialog:Pesando item..."));
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    QCOMPARE(texto(dialogoAberto(dialogo), QStringLiteral("mensagem")), mensagem);
    // Checked without waiting: the port has to be closed by the time the result is on screen. The
    // count covers the whole process, so 0 means that nothing in it holds the port.
    QCOMPARE(descritoresAbertos(balanca.porta()), 0);
    // With the nonexistent path the simulated scale's port is not used, so the log has no closing
    // line for it.
    if (cenario != Cenario::portaInexistente) {
        QVERIFY2(portaFechada(*plugin.registro, balanca.porta()),
                 qPrintable(plugin.registro->linhas().join(QLatin1Char(' '))));
    }
    // The tare is not subtracted, and the test stores nothing.
    QVERIFY(!BalancaConfigService().getFirst());
}

// "Detectar balança" finds the scale among the ports, shows what it found and, on "Aplicar",
// puts port, model, speed and serial line into the form; with no scale it says so.
void TstBalancaConfigPage::detectarBalanca() {
    // The silent port is listed first, so the detection has to give up on it and go on to reach
    // the one that answers.
    BalancaPty muda;
    BalancaPty balanca;
    QVERIFY(muda.valido() && balanca.valido());
    balanca.definirPadrao(QByteArray("PESO L: 0,350 kg\r\n"));
    PluginInstalado plugin({muda.porta(), balanca.porta()});
    // Port, speed and parity all start different from what will be found, so each later comparison
    // shows that "Aplicar" wrote that value. They are set before the page is built and so do not
    // count as edits.
    auto store = storeToledo(QStringLiteral("/dev/ttyS9"));
    store->setBaudRate(2400);
    store->setParity(EnumParity::even);
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;
    QTest::mouseClick(pagina.botaoDetectar(), Qt::LeftButton);
    // The long limit allows for trying several settings on the silent port before the second one
    // is reached.
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("balancaDetectadaDialog")), 30000);
    QDialog *dialogo = dialogoAberto(QStringLiteral("balancaDetectadaDialog"));
    QCOMPARE(texto(dialogo, QStringLiteral("descricaoBalanca")),
             QStringLiteral("Porta %1, modelo Urano, 9600 baud, responde aos pedidos.")
                 .arg(balanca.porta()));
    // Showing the result changes nothing yet; the store is touched after "Aplicar".
    QVERIFY(!pagina.controller()->formChanged());
    QTest::mouseClick(botao(dialogo, QStringLiteral("Aplicar")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("balancaDetectadaDialog")));
    // The values reach the store after the dialog has closed, hence the wait. The remaining ones
    // are compared directly because they are expected to arrive together with the model.
    QTRY_COMPARE(store->modeloBalanca(),
                 std::optional<EnumModeloBalanca>(EnumModeloBalanca::urano));
    QCOMPARE(store->porta(), std::optional<QString>(balanca.porta()));
    QCOMPARE(store->baudRate(), 9600);
    QCOMPARE(store->parity(), std::optional<EnumParity>(EnumParity::none));
    QVERIFY(!store->leituraContinua());
    QVERIFY(pagina.controller()->formChanged());
    // Every probed port was closed again.
    QCOMPARE(descritoresAbertos(balanca.porta()), 0);
    QCOMPARE(descritoresAbertos(muda.porta()), 0);

    // Nothing that answers: the reason, and the form as it was.
    PluginInstalado somenteMuda({muda.porta()});
    QTest::mouseClick(pagina.botaoDetectar(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 30000);
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             DeteccaoBalanca::textoNaoEncontrada());
    // The port is the one applied by the first detection: a search that finds nothing leaves the
    // earlier choice in place.
    QCOMPARE(store->porta(), std::optional<QString>(balanca.porta()));
}

void TstBalancaConfigPage::faltandoNaoAbrePorta_data() {
    QTest::addColumn<Faltando>("faltando");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("sem modelo") << Faltando::modelo << "Selecione o modelo.";
    // With both missing just the model's text is expected, which fixes the order of the checks:
    // model first, then port.
    QTest::newRow("sem modelo nem porta") << Faltando::modeloEPorta << "Selecione o modelo.";
    QTest::newRow("porta vazia") << Faltando::portaVazia << "Informe a porta de comunicação.";
    QTest::newRow("porta em branco")
        << Faltando::portaEmBranco << "Informe a porta de comunicação.";
    QTest::newRow("porta ausente") << Faltando::portaAusente << "Informe a porta de comunicação.";
    QTest::newRow("sem parity") << Faltando::parity << "Selecione o parity de comunicação.";
    QTest::newRow("sem stop bits") << Faltando::stopBits << "Selecione o stop bits de comunicação.";
}

// Each missing parameter shows its text; no port is made, opened or asked.
void TstBalancaConfigPage::faltandoNaoAbrePorta() {
    QFETCH(Faltando, faltando);
    QFETCH(QString, mensagem);
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // The scale would answer with a valid weight if it were asked, so a request slipping through
    // would show up in pedidos() and could not pass for silence.
    balanca.definirPadrao(curto("00350"));
    PluginInstalado plugin({balanca.porta()});
    // Starts from a complete configuration, and each case then removes what its row names, so the
    // message can come from nothing else.
    auto store = storeToledo(balanca.porta());
    switch (faltando) {
    case Faltando::modelo:
        store->setModeloBalanca(std::nullopt);
        break;
    case Faltando::modeloEPorta:
        store->setModeloBalanca(std::nullopt);
        store->setPorta(QString());
        break;
    case Faltando::portaVazia:
        store->setPorta(QString());
        break;
    case Faltando::portaEmBranco:
        store->setPorta(QStringLiteral("   "));
        break;
    case Faltando::portaAusente:
        store->setPorta(std::nullopt);
        break;
    case Faltando::parity:
        store->setParity(std::nullopt);
        break;
    case Faltando::stopBits:
        store->setStopBits(std::nullopt);
        break;
    }
    Janela janela(store);
    QTest::mouseClick(janela.pagina->botaoTestar(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             mensagem);
    // The log is passed as the failure text, so a failing row shows which port actions took place.
    QVERIFY2(!criouDispositivo(*plugin.registro),
             qPrintable(plugin.registro->linhas().join(QLatin1Char(' '))));
    QCOMPARE(balanca.pedidos(), 0);
}

void TstBalancaConfigPage::cancelarFechaAPorta_data() {
    QTest::addColumn<bool>("modeloErrado");
    QTest::addColumn<Fim>("fim");
    QTest::newRow("balança vazia, cancelado") << false << Fim::cancelar;
    QTest::newRow("modelo errado, cancelado") << true << Fim::cancelar;
    QTest::newRow("balança vazia, página fechada") << false << Fim::fecharPagina;
}

// A polled scale that reports no weight (nothing on it, or frames of another model) keeps the
// test waiting; "CANCELAR" (or leaving the page) ends it with the port closed, no dialog
// after it, and the port can be opened again at once.
void TstBalancaConfigPage::cancelarFechaAPorta() {
    QFETCH(bool, modeloErrado);
    QFETCH(Fim, fim);
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // A well-formed frame with weight zero: the scale answers every request, yet the test goes on
    // waiting because there is nothing on the plate.
    balanca.definirPadrao(curto("00000"));
    if (modeloErrado) {
        // A real weight in a Toledo frame, read below with the Urano model. Unlike the opposite
        // mix in testarComunicacao, which ends at once with an error, this one keeps the test
        // waiting.
        balanca.definirPadrao(curto("00350"));
    }
    PluginInstalado plugin({balanca.porta()});
    auto store = storeToledo(balanca.porta());
    if (modeloErrado) {
        store->setModeloBalanca(EnumModeloBalanca::urano);
    }
    // Held by pointer so that one row can destroy the page in the middle of a reading.
    auto janela = std::make_unique<Janela>(store);
    VigiaDialogos vigia;
    QTest::mouseClick(janela->pagina->botaoTestar(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    QDialog *carregando = dialogoAberto(QStringLiteral("loadingDialog"));
    QPushButton *cancelar = botao(carregando, QStringLiteral("CANCELAR"));
    QVERIFY(cancelar);
    // The button can appear later than the dialog, so it is waited for before being clicked.
    QTRY_VERIFY(cancelar->isVisible());
    // Polling: the scale is asked and answers, the port is open.
    QTRY_VERIFY_WITH_TIMEOUT(balanca.pedidos() >= 3, 15000);
    QVERIFY(descritoresAbertos(balanca.porta()) > 0);
    QVERIFY(dialogoAberto(QStringLiteral("loadingDialog")));

    if (fim == Fim::cancelar) {
        QTest::mouseClick(cancelar, Qt::LeftButton);
    } else {
        // Runs the destructor of Janela, which closes the open dialog and deletes the page while
        // the scale is still being polled. The pointers `carregando` and `cancelar` must not be
        // used after this.
        janela.reset();
    }
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    // The port may close a moment after the dialog does, so the count is retried until it reaches
    // 0.
    QTRY_COMPARE(descritoresAbertos(balanca.porta()), 0);
    QVERIFY(portaFechada(*plugin.registro, balanca.porta()));
    // Opens the port directly through the plugin, which would fail if the ended reading still held
    // it. It is closed and released again so that it cannot disturb the checks that follow.
    auto outro = SerialPlugin::instance().obterDispositivoPelaPlataforma(balanca.porta(), {});
    QVERIFY(outro->garantirPortaAberta());
    outro->portCloseAndDispose();
    outro.reset();
    // No more requests reach the scale, and nothing is reported.
    const int pedidos = balanca.pedidos();
    // Two polling periods and half a second more: a loop that was still alive would have sent at
    // least one more request by then.
    QTest::qWait(2 * LeituraBalanca::periodoPolling.count() + 500);
    QCOMPARE(balanca.pedidos(), pedidos);
    // The complete list is compared, so an error or success dialog shown after the end would fail
    // here even if it had already closed.
    QCOMPARE(vigia.vistos, QStringList{QStringLiteral("loadingDialog:Pesando item...")});

    // Empty in the row that destroyed the page, where there is nothing left to click.
    if (janela) {
        // A plate now, on the right model: the same port answers the next test.
        store->setModeloBalanca(EnumModeloBalanca::toledo);
        balanca.definirPadrao(curto("00420"));
        QTest::mouseClick(janela->pagina->botaoTestar(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("successDialog")), 15000);
        QCOMPARE(texto(dialogoAberto(QStringLiteral("successDialog")), QStringLiteral("mensagem")),
                 QStringLiteral("Comunicação realizada com sucesso!\nPeso: 0.42"));
        QTRY_COMPARE(descritoresAbertos(balanca.porta()), 0);
    }
}

void TstBalancaConfigPage::listasOferecidas_data() {
    QTest::addColumn<QStringList>("conectadas");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QStringList>("portas");
    QTest::addColumn<QStringList>("itensPorta");
    QTest::addColumn<QList<int>>("baudRates");
    QTest::addColumn<QList<int>>("listaBits");
    // Columns "portas" and "itensPorta" are separate because the controller's list and the
    // drop-down can differ, as the row with repeated names shows.
    const QStringList duas{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")};
    const QList<int> bauds{2400, 4800, 9600, 115200};
    const QList<int> bits{5, 6, 7, 8};
    QTest::newRow("valores oferecidos")
        << duas << "/dev/ttyUSB0" << 9600 << 8 << duas << duas << bauds << bits;
    // Unlisted values are added at the end and not sorted in: 19200 comes after 115200, although
    // it is smaller.
    QTest::newRow("baud 19200 e bits 9") << duas << "/dev/ttyS0" << 19200 << 9 << duas << duas
                                         << (bauds + QList<int>{19200}) << (bits + QList<int>{9});
    QTest::newRow("porta não conectada")
        << duas << "COM9" << 4800 << 8 << (duas + QStringList{"COM9"})
        << (duas + QStringList{"COM9"}) << bauds << bits;
    // The automatic choice gets no special place: like any stored port that is not connected, it
    // follows the connected ones.
    QTest::newRow("automática") << duas << "Automática" << 4800 << 8
                                << (duas + QStringList{"Automática"})
                                << (duas + QStringList{"Automática"}) << bauds << bits;
    // A port of blanks counts as no port and adds no entry.
    QTest::newRow("porta em branco") << duas << "  " << 4800 << 8 << duas << duas << bauds << bits;
    // The controller keeps both equal names as the plugin gave them, while the drop-down shows the
    // name once.
    QTest::newRow("nomes repetidos")
        << QStringList{"/dev/ttyS0", "/dev/ttyS0"} << "/dev/ttyS0" << 4800 << 8
        << QStringList{"/dev/ttyS0", "/dev/ttyS0"} << QStringList{"/dev/ttyS0"} << bauds << bits;
}

// Stored values outside the offered lists are offered after them, and shown as chosen.
void TstBalancaConfigPage::listasOferecidas() {
    QFETCH(QStringList, conectadas);
    QFETCH(QString, porta);
    QFETCH(int, baudRate);
    QFETCH(int, bits);
    QFETCH(QStringList, portas);
    QFETCH(QStringList, itensPorta);
    QFETCH(QList<int>, baudRates);
    QFETCH(QList<int>, listaBits);
    PluginInstalado plugin(conectadas);
    auto store = storeToledo(porta);
    store->setBaudRate(baudRate);
    store->setBits(bits);
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;
    const BalancaConfigController &controller = *pagina.controller();
    // Compares the shared pointers, so the page must work on the very store it was given and not
    // on a copy.
    QCOMPARE(controller.balancaCheckoutConfig(), store);
    QVERIFY(!controller.isLoading());
    // Compared without waiting: the lists are ready by the time the page is on screen.
    QCOMPARE(controller.portasDisponiveis(), portas);
    QCOMPARE(controller.baudRatesDisponiveis(), baudRates);
    QCOMPARE(controller.bitsDisponiveis(), listaBits);
    QCOMPARE(itens(pagina.campoPorta()), itensPorta);
    QStringList textosBaud;
    for (int b : baudRates) {
        textosBaud << QString::number(b);
    }
    QCOMPARE(itens(pagina.campoBaudRate()), textosBaud);
    QCOMPARE(pagina.campoBaudRate()->currentText(), QString::number(baudRate));
    QCOMPARE(pagina.campoBits()->currentText(), QString::number(bits));
    // A blank stored port has no entry of its own, so there is no label to compare in that row.
    if (!porta.trimmed().isEmpty()) {
        QCOMPARE(pagina.campoPorta()->currentText(), porta);
    }
    QCOMPARE(pagina.campoModelo()->currentText(), QStringLiteral("Toledo"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    QCOMPARE(itens(pagina.campoModelo()),
             (QStringList{"Toledo", "UPX", "Elgin", "Filizola", "Urano", "Urano EOT"}));
    QCOMPARE(itens(pagina.campoParity()), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(itens(pagina.campoStopBits()), (QStringList{"None", "One", "OnePointFive", "Two"}));
    QCOMPARE(itens(pagina.campoEstabilizacao()),
             (QStringList{QStringLiteral("Rápida"), QStringLiteral("Como a balança antiga")}));
    QCOMPARE(pagina.campoEstabilizacao()->currentText(), QStringLiteral("Rápida"));
}

void TstBalancaConfigPage::portasPorNomesEstaveis_data() {
    // The stored port: the first port's stable link, an unplugged adapter's stable link, or the
    // first port's system name (a setting from before stable names).
    QTest::addColumn<QString>("guardada");
    QTest::newRow("nome estável conectado") << "estavel";
    QTest::newRow("nome estável desconectado") << "desconectada";
    QTest::newRow("nome do sistema guardado") << "sistema";
}

// The list shows stable names with the system's beside them and stores the stable name; a
// stored name that is gone stays the choice, marked, and choosing an entry stores its value.
void TstBalancaConfigPage::portasPorNomesEstaveis() {
    QFETCH(QString, guardada);
    BalancaPty usb;
    // This device gets no link, so it has to appear under its plain system name.
    BalancaPty serial;
    QVERIFY(usb.valido() && serial.valido());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString nomeEstavel = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    const QString estavel = dir.filePath(QStringLiteral("by-id/") + nomeEstavel);
    // Just a path: no link is made for it, which is what an unplugged adapter looks like.
    const QString sumida = dir.filePath(QStringLiteral("by-id/usb-Prolific_PL2303-if00-port0"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("by-id"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("by-path"))));
    QVERIFY(QFile::link(usb.porta(), estavel));
    // A second link to the same device. The expected list still has the device once and under its
    // by-id name, the folder given first to the plugin.
    QVERIFY(QFile::link(usb.porta(), dir.filePath(QStringLiteral("by-path/pci-0000:00:14.0"))));
    SerialPlugin::setInstance(
        std::make_unique<PluginComPastas>(QStringList{usb.porta(), serial.porta()},
                                          QStringList{dir.filePath(QStringLiteral("by-id")),
                                                      dir.filePath(QStringLiteral("by-path"))}));
    // Removes the plugin on every way out, including the early return of a failed check, so the
    // next test does not inherit it.
    const auto restaurar = qScopeGuard([] { SerialPlugin::setInstance(nullptr); });

    const QString porta = guardada == QLatin1String("estavel")        ? estavel
                          : guardada == QLatin1String("desconectada") ? sumida
                                                                      : usb.porta();
    auto store = storeToledo(porta);
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;
    QComboBox *combo = pagina.campoPorta();
    const QString rotuloUsb = QStringLiteral("%1 (%2)").arg(nomeEstavel, usb.porta());
    QStringList esperados{rotuloUsb, serial.porta()};
    QString escolhida = rotuloUsb;
    // Both of these stored values get a third entry. The missing link carries a mark in its label,
    // so label and stored value differ. The system name stays a choice of its own, although the
    // first entry is the same device.
    if (guardada == QLatin1String("desconectada")) {
        escolhida = sumida + QStringLiteral(" (desconectada)");
        esperados << escolhida;
    } else if (guardada == QLatin1String("sistema")) {
        escolhida = usb.porta();
        esperados << escolhida;
    }
    QCOMPARE(itens(combo), esperados);
    QCOMPARE(combo->currentText(), escolhida);
    // Opening the page must not rewrite an old setting: the stored system name stays as it is, and
    // the form counts as unchanged until the user chooses something.
    QCOMPARE(store->porta(), std::optional<QString>(porta));
    QVERIFY(!pagina.controller()->formChanged());
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("balanca_porta_") + guardada));

    // The plain port is chosen first so that going to the stable name is a real change, even in
    // the row where that name was the choice from the start.
    escolher(combo, serial.porta());
    QCOMPARE(store->porta(), std::optional<QString>(serial.porta()));
    escolher(combo, rotuloUsb);
    QCOMPARE(store->porta(), std::optional<QString>(estavel));
    QVERIFY(pagina.controller()->formChanged());
}

// Every control writes into the frame's store; emptied "Sleep (ms)" and "Tempo limite (ms)"
// stand for 100 and 3000 while they stay empty.
void TstBalancaConfigPage::camposEditamOStore() {
    PluginInstalado plugin({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    auto store = storeToledo(QStringLiteral("/dev/ttyS0"));
    // Known starting values for the three text fields. The tare is shown with a decimal comma and
    // three decimals, so 0.25 appears as "0,250".
    store->setTara(0.25);
    store->setSleep(100);
    store->setTempoLimite(3000);
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;
    const BalancaConfigController &controller = *pagina.controller();
    QCOMPARE(pagina.campoTara()->text(), QStringLiteral("0,250"));
    QCOMPARE(pagina.campoSleep()->text(), QStringLiteral("100"));
    QCOMPARE(pagina.campoTempoLimite()->text(), QStringLiteral("3000"));
    QVERIFY(!controller.formChanged());
    QVERIFY(!pagina.secaoAvancadas()->isVisible());
    QVERIFY(!pagina.campoBits()->isVisible());
    QCOMPARE(pagina.botaoAvancadas()->text(), QStringLiteral("Configurações avançadas"));
    QTest::mouseClick(pagina.botaoAvancadas(), Qt::LeftButton);
    QVERIFY(pagina.secaoAvancadas()->isVisible());
    // Laid out once the event loop runs, as on screen.
    QTRY_VERIFY(pagina.campoLeituraContinua()->height() > 0);

    // Every choice below differs from the current one, so each comparison proves a write: "Urano"
    // is four entries below "Toledo".
    escolher(pagina.campoModelo(), QStringLiteral("Urano"));
    QCOMPARE(store->modeloBalanca(), std::optional<EnumModeloBalanca>(EnumModeloBalanca::urano));
    QVERIFY(controller.formChanged());
    escolher(pagina.campoPorta(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(store->porta(), std::optional<QString>(QStringLiteral("/dev/ttyUSB0")));
    escolher(pagina.campoBaudRate(), QStringLiteral("115200"));
    QCOMPARE(store->baudRate(), 115200);
    escolher(pagina.campoBits(), QStringLiteral("7"));
    QCOMPARE(store->bits(), 7);
    escolher(pagina.campoParity(), QStringLiteral("Even"));
    QCOMPARE(store->parity(), std::optional<EnumParity>(EnumParity::even));
    escolher(pagina.campoStopBits(), QStringLiteral("Two"));
    QCOMPARE(store->stopBits(), std::optional<EnumStopBits>(EnumStopBits::two));
    // Moves back up from "Two", so the list is also walked in the other direction.
    escolher(pagina.campoStopBits(), QStringLiteral("OnePointFive"));
    QCOMPARE(store->stopBits(), std::optional<EnumStopBits>(EnumStopBits::onePointFive));
    escolher(pagina.campoEstabilizacao(), QStringLiteral("Como a balança antiga"));
    QCOMPARE(store->estabilizacao(), EnumEstabilizacao::comoBalancaAntiga);
    escolher(pagina.campoEstabilizacao(), QStringLiteral("Rápida"));
    QCOMPARE(store->estabilizacao(), EnumEstabilizacao::rapida);
    // A value set elsewhere (a record loaded into the store) shows on the page.
    store->setEstabilizacao(EnumEstabilizacao::comoBalancaAntiga);
    QCOMPARE(pagina.campoEstabilizacao()->currentText(), QStringLiteral("Como a balança antiga"));

    // The tare fills from the right, five characters at most; letters are refused.
    substituirTexto(pagina.campoTara(), QStringLiteral("1a234"));
    QCOMPARE(pagina.campoTara()->text(), QStringLiteral("1,234"));
    QCOMPARE(store->tara(), 1.234);
    // "1,234" already has five characters, so a further digit changes neither the field nor the
    // store.
    QTest::keyClick(pagina.campoTara(), Qt::Key_5);
    QCOMPARE(pagina.campoTara()->text(), QStringLiteral("1,234"));
    QCOMPARE(store->tara(), 1.234);
    // Backspace shifts the digits to the right: 1,234 loses its 4 and becomes 0,123.
    QTest::keyClick(pagina.campoTara(), Qt::Key_Backspace);
    QCOMPARE(pagina.campoTara()->text(), QStringLiteral("0,123"));
    QCOMPARE(store->tara(), 0.123);

    // The letter is dropped and the digits around it join up, so 25x0 gives 250.
    substituirTexto(pagina.campoSleep(), QStringLiteral("25x0"));
    QCOMPARE(pagina.campoSleep()->text(), QStringLiteral("250"));
    QCOMPARE(store->sleep(), 250);
    substituirTexto(pagina.campoSleep(), QString());
    QCOMPARE(pagina.campoSleep()->text(), QString());
    QCOMPARE(store->sleep(), 100);
    substituirTexto(pagina.campoTempoLimite(), QStringLiteral("1500"));
    QCOMPARE(store->tempoLimite(), 1500);
    substituirTexto(pagina.campoTempoLimite(), QString());
    QCOMPARE(pagina.campoTempoLimite()->text(), QString());
    QCOMPARE(store->tempoLimite(), 3000);

    QCOMPARE(pagina.campoLeituraContinua()->findChild<QLabel *>(QStringLiteral("titulo"))->text(),
             QStringLiteral("Balança configurada para leitura contínua."));
    // Clicked twice, so that both switching on and switching off are seen in the store.
    QTest::mouseClick(pagina.campoLeituraContinua(), Qt::LeftButton);
    QCOMPARE(store->leituraContinua(), true);
    QTest::mouseClick(pagina.campoLeituraContinua(), Qt::LeftButton);
    QCOMPARE(store->leituraContinua(), false);

    QTest::mouseClick(pagina.botaoAvancadas(), Qt::LeftButton);
    QVERIFY(!pagina.secaoAvancadas()->isVisible());
}

void TstBalancaConfigPage::portaManual_data() {
    QTest::addColumn<QString>("digitada");
    QTest::newRow("COM7") << "COM7";
    QTest::newRow("automática") << "Automática";
}

// The typed port becomes `porta` at once but joins the offered list only when it is refreshed;
// an empty field is refused with "Campo obrigatório".
void TstBalancaConfigPage::portaManual() {
    QFETCH(QString, digitada);
    // Held in an optional so that it can be destroyed and replaced halfway, which plays the part
    // of an adapter being plugged in while the page is open.
    std::optional<PluginInstalado> plugin(std::in_place, QStringList{QStringLiteral("/dev/ttyS0")});
    auto store = storeToledo(QStringLiteral("/dev/ttyS0"));
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;
    const BalancaConfigController &controller = *pagina.controller();

    InformarPortaDialog *dialogo = abrirInformarPorta(pagina);
    QVERIFY(dialogo);
    QVERIFY(!dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    QCOMPARE(texto(dialogo, QStringLiteral("titulo")), QStringLiteral("Informar porta"));
    QCOMPARE(dialogo->botaoCancelar()->text(), QStringLiteral("Cancelar"));
    // Confirming an empty field must leave the dialog open, with the error shown beside it.
    QTest::mouseClick(dialogo->botaoConfirmar(), Qt::LeftButton);
    QVERIFY(dialogoAberto(QStringLiteral("informarPortaDialog")));
    QVERIFY(dialogo->rotuloErro()->isVisible());
    QCOMPARE(dialogo->rotuloErro()->text(), QStringLiteral("Campo obrigatório"));
    // Blanks alone are refused too, and the store still holds the port it started with.
    QTest::keyClicks(dialogo->campoPorta(), QStringLiteral("   "));
    QTest::mouseClick(dialogo->botaoConfirmar(), Qt::LeftButton);
    QVERIFY(dialogoAberto(QStringLiteral("informarPortaDialog")));
    QCOMPARE(store->porta(), std::optional<QString>(QStringLiteral("/dev/ttyS0")));

    // The three blanks are still in the field and would otherwise stand before the typed name.
    dialogo->campoPorta()->clear();
    digitar(dialogo->campoPorta(), digitada);
    QTest::mouseClick(dialogo->botaoConfirmar(), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("informarPortaDialog")));
    QTRY_COMPARE(store->porta(), std::optional<QString>(digitada));
    // The typed word "Automática" switches the store to the automatic port; a name such as COM7
    // does not.
    QCOMPARE(store->portaAutomatica(), digitada == QStringLiteral("Automática"));
    QVERIFY(controller.formChanged());
    QCOMPARE(controller.portasDisponiveis(), QStringList{QStringLiteral("/dev/ttyS0")});
    QCOMPARE(itens(pagina.campoPorta()), QStringList{QStringLiteral("/dev/ttyS0")});
    // The typed port has no entry yet, so nothing is selected and the name shows as placeholder
    // text instead. This keeps the choice visible without adding to the list.
    QCOMPARE(pagina.campoPorta()->currentIndex(), -1);
    QCOMPARE(pagina.campoPorta()->placeholderText(), digitada);

    // Refreshed with another port connected meanwhile: the typed one comes last, chosen.
    plugin.reset();
    plugin.emplace(QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    atualizarLista(pagina);
    // Connected ports come first in the plugin's order, then the typed one, which now has an entry
    // and can be selected.
    const QStringList esperadas{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"),
                                digitada};
    QTRY_COMPARE(controller.portasDisponiveis(), esperadas);
    QCOMPARE(itens(pagina.campoPorta()), esperadas);
    QCOMPARE(pagina.campoPorta()->currentText(), digitada);
}

// Closing "Opções" outside its card, or cancelling the manual port, changes nothing.
void TstBalancaConfigPage::opcoesSemEscolhaNadaMudam() {
    PluginInstalado plugin({QStringLiteral("/dev/ttyS0")});
    auto store = storeToledo(QStringLiteral("/dev/ttyS0"));
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;

    QTest::mouseClick(pagina.botaoNaoEncontrei(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    QDialog *opcoes = dialogoAberto(QStringLiteral("opcoesPortaDialog"));
    QCOMPARE(texto(opcoes, QStringLiteral("titulo")), QStringLiteral("Opções"));
    // A point near the window's corner, outside the card in the middle.
    clicar(opcoes, QPoint(5, 5));
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    // Gives a follow-up dialog opened by mistake the time to appear before its absence is checked.
    QTest::qWait(100);
    QVERIFY(!dialogoAberto(QStringLiteral("informarPortaDialog")));

    InformarPortaDialog *dialogo = abrirInformarPorta(pagina);
    QVERIFY(dialogo);
    // Valid text is typed before cancelling, so an unchanged store shows that it was discarded and
    // not that there was nothing to take.
    QTest::keyClicks(dialogo->campoPorta(), QStringLiteral("COM8"));
    QTest::mouseClick(dialogo->botaoCancelar(), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("informarPortaDialog")));
    QCOMPARE(store->porta(), std::optional<QString>(QStringLiteral("/dev/ttyS0")));
    QVERIFY(!pagina.controller()->formChanged());
    QCOMPARE(pagina.campoPorta()->currentText(), QStringLiteral("/dev/ttyS0"));
}

// A port enumeration that fails ends the loading, is shown once the page is, and leaves the
// other lists offered.
void TstBalancaConfigPage::falhaAoListarPortas() {
    // Installed before the page is built, so the failure happens while the page loads its lists.
    SerialPlugin::setInstance(std::make_unique<PluginSemLista>());
    const auto restaurar = qScopeGuard([] { SerialPlugin::setInstance(nullptr); });
    auto store = storeToledo(QStringLiteral("COM3"));
    Janela janela(store);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             QStringLiteral("Falha ao listar as portas."));
    const BalancaConfigController &controller = *janela.pagina->controller();
    QVERIFY(!controller.isLoading());
    // Without a port list even the stored COM3 is not offered.
    QCOMPARE(controller.portasDisponiveis(), QStringList());
    // The four standard entries: the stored speed and bits are among them, so nothing is added.
    QCOMPARE(itens(janela.pagina->campoBaudRate()).size(), 4);
    QCOMPARE(itens(janela.pagina->campoBits()).size(), 4);
}

// In the settings frame the page edits the frame's own store, and the frame's save stores what
// was edited here.
void TstBalancaConfigPage::quadroGravaAsEdicoes() {
    PluginInstalado plugin({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                     QStringLiteral("vinc-1"), false);
    ComandasConfigEntity comandas = ComandasConfigEntity::novo();
    comandas.tipo = EnumTipoComanda::comandaReutilizavel;
    ComandasConfigService().saveOrUpdate(comandas);

    QStackedWidget janela;
    janela.resize(1280, 720);
    auto router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
    // Takes down window and router together on every way out. It is declared after both, so it
    // runs while they still exist.
    const auto fechar = qScopeGuard([&] { desmontarJanela(janela, router); });
    QVERIFY(!rodar(router->navegar(QStringLiteral("/configuracoes/"))));
    auto *quadro = qobject_cast<ConfiguracaoPage *>(router->paginaAtual());
    QVERIFY(quadro);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    // The frame's data and its inner page arrive separately, so both are waited for before either
    // is used.
    QTRY_VERIFY(quadro->carregada() && router->filhoAtual());
    // The address opened was the settings frame alone; the scale page is what the frame shows
    // first.
    QCOMPARE(router->caminhoFilhoAtual(), QStringLiteral("/configuracoes/balanca_config/"));
    auto *pagina = qobject_cast<BalancaConfigPage *>(router->filhoAtual());
    QVERIFY(pagina);
    // Both sides must hold the same store object, otherwise edits on the page would be lost when
    // the frame saves.
    QCOMPARE(pagina->controller()->balancaCheckoutConfig(), quadro->controller()->balancaConfig());

    // The digits fill from the right, so 150 becomes 0,150 and is expected in the record as 0.15.
    substituirTexto(pagina->campoTara(), QStringLiteral("150"));
    escolher(pagina->campoPorta(), QStringLiteral("/dev/ttyUSB0"));
    escolher(pagina->campoBaudRate(), QStringLiteral("9600"));
    escolher(pagina->campoEstabilizacao(), QStringLiteral("Como a balança antiga"));
    QTest::mouseClick(pagina->botaoAvancadas(), Qt::LeftButton);
    substituirTexto(pagina->campoTempoLimite(), QString());

    // Going back is the one action between the edits and the record check, so this is what saves
    // them.
    QTest::mouseClick(quadro->botaoVoltar(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(router->caminhoAtual(), QStringLiteral("/"), 15000);
    // Closing the connections makes the read below open a new one, so it sees what was really
    // stored.
    BancoLocal::fecharConexoes();
    const std::optional<BalancaConfigEntity> gravada = BalancaConfigService().getFirst();
    QVERIFY(gravada);
    QCOMPARE(gravada->tara, 0.15);
    QCOMPARE(gravada->balancaConfig.porta, std::optional<QString>(QStringLiteral("/dev/ttyUSB0")));
    QCOMPARE(gravada->balancaConfig.baudRate, 9600);
    QCOMPARE(gravada->balancaConfig.tempoLimite, 3000);
    QCOMPARE(gravada->balancaConfig.estabilizacao, EnumEstabilizacao::comoBalancaAntiga);
}

// Renders for a person to look at: the page closed and open, the port list with a typed port,
// and every dialog of the page.
void TstBalancaConfigPage::capturas() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // The simulated scale is listed beside two made-up ports, so the list looks full in the images
    // and the communication test still has a port that answers.
    PluginInstalado plugin(
        {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"), balanca.porta()});
    auto store = storeToledo(balanca.porta());
    store->setTara(0.12);
    Janela janela(store);
    BalancaConfigPage &pagina = *janela.pagina;
    // Lets pending layout and paint events run, so the image does not show a half-arranged page.
    QCoreApplication::processEvents();
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("balanca_fechada")));
    QTest::mouseClick(pagina.botaoAvancadas(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("balanca_avancadas")));

    QTest::mouseClick(pagina.botaoNaoEncontrei(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    QVERIFY(salvarCaptura(dialogoAberto(QStringLiteral("opcoesPortaDialog")),
                          QStringLiteral("balanca_opcoes_dialog")));
    auto *opcoes =
        static_cast<OpcoesPortaDialog *>(dialogoAberto(QStringLiteral("opcoesPortaDialog")));
    QTest::mouseClick(opcoes->botao(OpcoesPortaDialog::Opcao::informarManualmente), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("informarPortaDialog")));
    auto *informar =
        static_cast<InformarPortaDialog *>(dialogoAberto(QStringLiteral("informarPortaDialog")));
    // Confirms the empty field first, so that the error text is in this image.
    QTest::mouseClick(informar->botaoConfirmar(), Qt::LeftButton);
    QVERIFY(salvarCaptura(informar, QStringLiteral("balanca_informar_porta_vazia")));
    QTest::keyClicks(informar->campoPorta(), QStringLiteral("COM7"));
    QVERIFY(salvarCaptura(informar, QStringLiteral("balanca_informar_porta")));
    QTest::mouseClick(informar->botaoConfirmar(), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("informarPortaDialog")));
    QTRY_COMPARE(store->porta(), std::optional<QString>(QStringLiteral("COM7")));
    // The refresh gives the typed port an entry of its own, so it can be shown as selected and
    // appears in the open list.
    atualizarLista(pagina);
    QTRY_COMPARE(pagina.campoPorta()->currentText(), QStringLiteral("COM7"));
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("balanca_porta_informada")));
    pagina.campoPorta()->showPopup();
    QAbstractItemView *lista = pagina.campoPorta()->view();
    QTRY_VERIFY(lista->isVisible());
    // Gives the list time to finish opening before it is drawn into the image.
    QTest::qWait(300);
    QVERIFY(salvarCaptura(lista->window(), QStringLiteral("balanca_lista_portas")));
    pagina.campoPorta()->hidePopup();

    // Back on the simulated scale, with nothing on it first.
    store->setPorta(balanca.porta());
    // Weight zero holds the waiting dialog open for as long as needed, so its button can appear
    // and be captured.
    balanca.definirPadrao(curto("00000"));
    QTest::mouseClick(pagina.botaoTestar(), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    QDialog *carregando = dialogoAberto(QStringLiteral("loadingDialog"));
    QTRY_VERIFY(botao(carregando, QStringLiteral("CANCELAR"))->isVisible());
    QVERIFY(salvarCaptura(carregando, QStringLiteral("balanca_pesando_dialog")));
    // Changed while the page is polling, as if an item were put on the plate: the next answer ends
    // the wait with a weight.
    balanca.definirPadrao(curto("00350"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("successDialog")), 15000);
    // Leaves the dialog time to settle before the image is taken.
    QTest::qWait(1100);
    QVERIFY(salvarCaptura(dialogoAberto(QStringLiteral("successDialog")),
                          QStringLiteral("balanca_sucesso_dialog")));
    // Closed before the next run, so the error dialog is captured alone.
    QTest::mouseClick(botao(dialogoAberto(QStringLiteral("successDialog")), QStringLiteral("OK")),
                      Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("successDialog")));

    // The scale still answers requests only. With continuous reading on, the page waits for frames
    // that do not come, as in the "contínua muda" row, and the error dialog follows.
    store->setLeituraContinua(true);
    QTest::mouseClick(pagina.botaoTestar(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 15000);
    QVERIFY(salvarCaptura(dialogoAberto(QStringLiteral("errorDialog")),
                          QStringLiteral("balanca_erro_dialog")));
}

// Supplies main() with the application object that initTestCase uses. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstBalancaConfigPage)
#include "tst_balanca_config_page.moc"
