#include "comprovante/comprovante_service.h"
#include "configuracao/configuracao_module.h"
#include "configuracao/configuracao_page.h"
#include "core/router.h"
#include "dialogs/loading_dialog.h"
#include "impressora_config/dispositivos_pareados_widget.h"
#include "impressora_config/dispositivos_usb_widget.h"
#include "impressora_config/impressora_config_page.h"
#include "pesagem/pesagem_module.h"
#include "printer/bluetooth_instance.h"
#include "printer/despertador.h"
#include "printer/printer_bluetooth.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/apoio_configuracao.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/coro_test.h"
#include "support/impressora_captura.h"
#include "support/registros_teste.h"
#include "theme/theme.h"
#include "widgets/checkbox_form_field.h"
#include "widgets/info_widget.h"
#include "widgets/interruptor_form_field.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// A page shown alone in a window the size of the settings frame's area.
struct Janela {
    // Returns once the page is on screen and loaded, so tests can click at once. A QVERIFY here
    // would merely leave the constructor and let the test go on with an unloaded page, so a
    // failure ends the program with qFatal.
    explicit Janela(ImpressoraConfigPage *pagina)
        : pagina(pagina) {
        pagina->resize(980, 720);
        pagina->show();
        // The window is waited for first, then loading for up to 10 seconds; if the window never
        // appears, the second wait is skipped.
        if (!QTest::qWaitForWindowExposed(pagina) ||
            !QTest::qWaitFor([pagina] { return pagina->carregada(); }, 10000)) {
            qFatal("página não exibida");
        }
    }
    // Runs on an early return from a failed check too. Dialogs are closed while the page that
    // opened them still exists, and only then is the page deleted.
    ~Janela() {
        fecharDialogosRestantes();
        delete pagina.data();
    }
    // Gives tests the page's own methods, as in janela->controller(); the Campo functions take
    // janela.pagina, which converts to a plain pointer.
    ImpressoraConfigPage *operator->() const { return pagina.data(); }
    // Owned by this struct. QPointer turns null if the page is destroyed elsewhere, and the delete
    // in the destructor then does nothing.
    QPointer<ImpressoraConfigPage> pagina;
};

// The page's widgets, found by the object names the page gives them.
namespace Campo {

// Searches the whole widget tree below the page and gives null when nothing has that name and
// type. Most tests use the result without a check, so renaming an object in the page crashes them
// rather than failing a comparison.
template <typename W> W *nomeado(const QWidget *pagina, const QString &nome) {
    return pagina->findChild<W *>(nome);
}

// A field of the connection block. A replaced block is hidden on purpose at once and deleted
// later, so its fields are no longer the page's; a new block is not shown until the event loop
// runs, which does not make it hidden on purpose.
template <typename W> W *doBloco(const QWidget *pagina, const QString &nome) {
    // While a block waits for its deletion, two fields can carry the same name, so all matches are
    // tried and not just the first.
    for (W *campo : pagina->findChildren<W *>(nome)) {
        // Only the direct parent is examined. A field placed one widget deeper inside a hidden
        // block would still be returned, because hiding a widget does not make isHidden() true for
        // its children.
        const QWidget *bloco = campo->parentWidget();
        // isHidden() is also true for a widget that has never been shown, so the attribute
        // decides. A replaced block has both hidden state and attribute and is skipped; a new
        // block is hidden without the attribute and is accepted.
        if (!bloco->isHidden() || !bloco->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            return campo;
        }
    }
    // Null means that the block with this field is not the page's current one; tests rely on this
    // to tell which connection type is on screen.
    return nullptr;
}

InfoWidget *infoImpressoraInterna(const QWidget *p) {
    return nomeado<InfoWidget>(p, QStringLiteral("infoWidget"));
}
InterruptorFormField *interruptor(const QWidget *p) {
    return nomeado<InterruptorFormField>(p, QStringLiteral("habilitarImpressao"));
}
// The object name is built from the enum's value(), so this lookup depends on the page using the
// same number after "tipo_".
QRadioButton *opcaoTipo(const QWidget *p, EnumPrinterType tipo) {
    return nomeado<QRadioButton>(p, QStringLiteral("tipo_%1").arg(tipo.value()));
}
QLineEdit *campoPortaUsb(const QWidget *p) {
    return doBloco<QLineEdit>(p, QStringLiteral("portaComunicacao"));
}
QLineEdit *campoHost(const QWidget *p) {
    return doBloco<QLineEdit>(p, QStringLiteral("host"));
}
QLineEdit *campoPortaRede(const QWidget *p) {
    return doBloco<QLineEdit>(p, QStringLiteral("porta"));
}
QLabel *tituloHost(const QWidget *p) {
    return doBloco<QLabel>(p, QStringLiteral("tituloServidor"));
}
QLabel *tituloPortaRede(const QWidget *p) {
    return doBloco<QLabel>(p, QStringLiteral("tituloPorta"));
}
QLineEdit *campoBluetooth(const QWidget *p) {
    return doBloco<QLineEdit>(p, QStringLiteral("nomeDispositivo"));
}
QLabel *tituloBluetooth(const QWidget *p) {
    return doBloco<QLabel>(p, QStringLiteral("tituloBluetooth"));
}
QComboBox *bobina(const QWidget *p) {
    return nomeado<QComboBox>(p, QStringLiteral("tamanhoBobina"));
}
QComboBox *modo(const QWidget *p) {
    return nomeado<QComboBox>(p, QStringLiteral("modoCompatibilidade"));
}
QComboBox *acentuacao(const QWidget *p) {
    return nomeado<QComboBox>(p, QStringLiteral("acentuacao"));
}
CheckboxFormField *consultarStatus(const QWidget *p) {
    return nomeado<CheckboxFormField>(p, QStringLiteral("consultarStatus"));
}
QLabel *notaModo(const QWidget *p) {
    return nomeado<QLabel>(p, QStringLiteral("notaModo"));
}
CheckboxFormField *aumentarFonte(const QWidget *p) {
    return nomeado<CheckboxFormField>(p, QStringLiteral("aumentarFonte"));
}
CheckboxFormField *codigoBarras(const QWidget *p) {
    return nomeado<CheckboxFormField>(p, QStringLiteral("imprimirCodigoBarras"));
}
QSlider *colunas(const QWidget *p) {
    return nomeado<QSlider>(p, QStringLiteral("numeroColunas"));
}
QLabel *textoColunas(const QWidget *p) {
    return nomeado<QLabel>(p, QStringLiteral("textoColunas"));
}
QPushButton *botaoTestar(const QWidget *p) {
    return nomeado<QPushButton>(p, QStringLiteral("testarComunicacao"));
}

} // namespace Campo

// Dispositivos carries the folder searched for USB devices and the wait used by "CONFIGURAR
// BLUETOOTH". Tests that list USB devices pass a temporary folder, so the result does not depend
// on the machine they run on.
std::shared_ptr<ImpressoraConfigController>
novoController(ImpressoraConfigController::Dispositivos dispositivos = {}) {
    return std::make_shared<ImpressoraConfigController>(std::make_shared<ComprovanteService>(),
                                                        std::make_shared<VinculacaoService>(),
                                                        std::move(dispositivos));
}

// Fills in the data of all three connections whatever the type is, so a test can switch the type
// and still meet known values. Columns, paper width and mode keep what novo() gives unless the
// test sets them.
ImpressoraConfigEntity registro(EnumPrinterType tipo, bool habilitada) {
    ImpressoraConfigEntity e = ImpressoraConfigEntity::novo();
    e.tipoComunicacaoImpressora = tipo;
    e.habilitada = habilitada;
    // Without the C++ escapes this is \\.\COM3, the Windows device form of the port; the page
    // shows it as COM3.
    e.portaComunicacao = QStringLiteral("\\\\.\\COM3");
    e.ipComunicacao = QStringLiteral("192.168.0.50:9100");
    e.nomeImpressora = QStringLiteral("MPT-II");
    // The same address is connected and later expected as closed in bluetoothEscolheDispositivo,
    // so both places must change together.
    e.serialImpressora = QStringLiteral("00:11:22:33:44:55");
    return e;
}

// A device file standing for a USB printer.
void criarDispositivo(const QString &caminho) {
    // Opening for writing creates an empty ordinary file, which is enough because the tests here
    // list the devices and do not print to them. The file is closed when f goes out of scope.
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly)) {
        qFatal("dispositivo não criado");
    }
}

// Keeps the order of the rows, so comparing the result also checks how the list is sorted.
QStringList linhasDaLista(QListWidget *lista) {
    QStringList textos;
    for (int i = 0; i < lista->count(); ++i) {
        textos << lista->item(i)->text();
    }
    return textos;
}

// Opens the USB devices dialog as a user does: a tap on the port field.
QDialog *abrirDispositivosUsb(ImpressoraConfigPage *pagina) {
    // The tap starts a search that shows a loading dialog first, so the devices dialog appears
    // some time later. After 15 seconds without it the result is null, which callers check with
    // QVERIFY.
    QTest::mouseClick(Campo::campoPortaUsb(pagina), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return dialogoAberto(QStringLiteral("dispositivosUsbDialog")); },
                         15000)) {
        return nullptr;
    }
    return dialogoAberto(QStringLiteral("dispositivosUsbDialog"));
}

// Chooses an item of a drop-down with the keyboard, as a user can.
void escolherNaLista(QComboBox *combo, const QString &texto) {
    // The text must be an entry of an enabled drop-down, since the loops end only when the current
    // index reaches it. Keys move one entry at a time, so the page also sees the entries passed on
    // the way as choices.
    combo->setFocus();
    const int alvo = combo->findText(texto);
    while (combo->currentIndex() < alvo) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > alvo) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
}

// No Bluetooth peer can run here: a stand-in adapter with paired devices, recording closes.
class AdapterPareados : public IBluetoothAdapter {
public:
    class Conexao : public IBluetoothConexao {
    public:
        // The list belongs to the adapter that made the connection, so the adapter has to outlive
        // the last call of fechar.
        Conexao(QString endereco, QStringList *fechadas)
            : m_endereco(std::move(endereco))
            , m_fechadas(fechadas) {}
        bool isConnected() const override { return m_aberta; }
        // Drops the bytes and finishes at once, so sending through this connection always
        // succeeds.
        QCoro::Task<> enviar(QByteArray) override { co_return; }
        // Adds the address on each call, so a connection closed twice would show up as two entries
        // in the adapter's list.
        QCoro::Task<> fechar() override {
            m_aberta = false;
            *m_fechadas << m_endereco;
            co_return;
        }

    private:
        QString m_endereco;
        QStringList *m_fechadas;
        bool m_aberta = true;
    };

    QList<BluetoothDispositivo> pareados;
    QStringList fechadas;
    // Counts the searches, which lets a test tell a new search from a list the controller already
    // had.
    int buscas = 0;
    // Connecting waits for `portao` and then fails as the platform does.
    bool conexaoRetida = false;
    // True only while conectar is held at portao. It is set without returning to the event loop
    // before the wait begins, so a test that sees true can wake portao without the signal being
    // missed.
    bool conectando = false;
    Despertador portao;

    // Reports Bluetooth as switched on, so the page goes on to search for paired devices.
    QCoro::Task<int> estado() override { co_return estadoLigado; }
    QCoro::Task<> solicitarLigar() override { co_return; }
    QCoro::Task<QList<BluetoothDispositivo>> dispositivosPareados() override {
        ++buscas;
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return QList<BluetoothDispositivo>(pareados);
    }
    // The address is taken by value and so stays valid in the coroutine while it is suspended.
    // With conexaoRetida unset any address connects at once, whether or not it is in pareados.
    QCoro::Task<std::shared_ptr<IBluetoothConexao>> conectar(QString endereco) override {
        if (conexaoRetida) {
            conectando = true;
            // A signal is not remembered: waking portao before this point would leave the
            // coroutine waiting. Tests therefore wait for conectando first.
            co_await qCoro(&portao, &Despertador::acordou);
            conectando = false;
            throw BluetoothPlataformaException(QStringLiteral("connect_error"),
                                               QStringLiteral("falha ao conectar"));
        }
        co_return std::make_shared<Conexao>(endereco, &fechadas);
    }
};

// The settings route below a start page; the weighing module's registrations give the
// back-ends, as in the application.
class RaizTeste : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<PesagemModule>()}; }
    // The start page is an empty widget because the test goes straight to the settings route.
    std::vector<Route> routes() const override {
        return {Route::page(QStringLiteral("/"),
                            [](Injector &, const std::any &) { return new QWidget; }),
                Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes"))};
    }
};

} // namespace

// Makes the type usable as a test data column with addColumn and QFETCH. It has to stand at global
// scope, before the first such use.
Q_DECLARE_METATYPE(EnumPrinterType)

class TstImpressoraConfigPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the slots by name: initTestCase runs once, init and cleanup run around each
    // data row, and a slot ending in _data supplies the rows of the test with the same name.
    void initTestCase();
    void init();
    void cleanup();

    void imprimeOsValoresDaTela();
    void falhasDoTeste_data();
    void falhasDoTeste();
    void testeSemDialogoComPaginaFechada();
    void desabilitadaSoInterruptorETeste_data();
    void desabilitadaSoInterruptorETeste();
    void larguraDaBobinaEColunas();
    void redeDivideEJunta_data();
    void redeDivideEJunta();
    void portaUsbDigitadaComoDigitada();
    void dispositivosUsbDaPasta();
    void portaUsbManual_data();
    void portaUsbManual();
    void formatPrinterName_data();
    void formatPrinterName();
    void bluetoothSemHardware();
    void bluetoothEscolheDispositivo();
    void configurarBluetoothEsperaERecarrega();
    void edicoesChegamAoQuadro();
    void capturasPagina_data();
    void capturasPagina();
    void capturasDialogos();

private:
    // Lives for one data row: made in init, released at the end of cleanup.
    std::unique_ptr<PastaDadosTemporaria> m_dir;
};

void TstImpressoraConfigPage::initTestCase() {
    // The application object is created by QTEST_MAIN, which makes a QApplication in a program
    // that uses widgets; the cast relies on that. Once is enough because the theme is applied to
    // the whole application.
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void TstImpressoraConfigPage::init() {
    m_dir = std::make_unique<PastaDadosTemporaria>();
    BluetoothInstance::instance().reiniciar(criarBluetoothAdapterDaPlataforma());
}

void TstImpressoraConfigPage::cleanup() {
    fecharDialogosRestantes();
    BluetoothInstance::instance().reiniciar(criarBluetoothAdapterDaPlataforma());
    m_dir.reset();
}

// The stored record prints plainly; the ticket that reaches the printer carries what is on
// screen instead (printing on, 80 mm at 50 columns, "Modo 1", larger font, bar code), and
// nothing is stored by the test.
void TstImpressoraConfigPage::imprimeOsValoresDaTela() {
    // Without this link the print stops with "Vinculação não realizada.", as the third row of
    // falhasDoTeste shows.
    salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
    ImpressoraCaptura captura;
    ImpressoraConfigEntity salvo = registro(EnumPrinterType::network, false);
    // Points the record at the capturing printer, so the ticket travels the same network path as
    // it would to a real one.
    salvo.ipComunicacao = captura.conexao();
    ImpressoraConfigService().saveOrUpdate(salvo);
    auto store = ImpressoraConfigFactory::fromEntity(*ImpressoraConfigService().getFirst());
    Janela janela(new ImpressoraConfigPage(novoController(), store));

    // Comes first because the other inputs take no clicks or keys while printing is off, and the
    // record was stored with it off.
    QTest::mouseClick(Campo::interruptor(janela.pagina), Qt::LeftButton);
    escolherNaLista(Campo::bobina(janela.pagina), QStringLiteral("80MM"));
    escolherNaLista(Campo::modo(janela.pagina), QStringLiteral("Modo 1"));
    // Has to follow the paper width, because choosing 80MM sets the columns back to 48. One step
    // to the right from there is 48 + 1.6 = 49.6, rounded to 50.
    Campo::colunas(janela.pagina)->setFocus();
    QTest::keyClick(Campo::colunas(janela.pagina), Qt::Key_Right);
    QTest::mouseClick(Campo::aumentarFonte(janela.pagina), Qt::LeftButton);
    QTest::mouseClick(Campo::codigoBarras(janela.pagina), Qt::LeftButton);
    escolherNaLista(Campo::acentuacao(janela.pagina), QStringLiteral("PC850"));
    QTest::mouseClick(Campo::consultarStatus(janela.pagina), Qt::LeftButton);
    QCOMPARE(Campo::textoColunas(janela.pagina)->text(), QStringLiteral("50"));
    QVERIFY(janela->controller()->formChanged());

    QTest::mouseClick(Campo::botaoTestar(janela.pagina), Qt::LeftButton);
    // Waits until the printer side has seen its one connection end, which means that the whole
    // ticket has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(captura.encerradas, 1, 15000);
    // "Modo 1" waits for the printer after sending; the page's print ends only then.
    QVERIFY(janela->controller()->imprimindo());
    QTRY_VERIFY_WITH_TIMEOUT(!janela->controller()->imprimindo(), 20000);
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));

    // Reads the captured bytes back into lines, fonts and bar codes, so the checks below concern
    // what would be on paper. The errors come first, because a stream that was misread would make
    // the later checks meaningless.
    const auto lido = LeitorCodigoBarras::ler(captura.recebido);
    QCOMPARE(lido.erros, QStringList());
    QCOMPARE(lido.codigos(), QStringList{QStringLiteral("2000000012346")});
    const QStringList textos = lido.textos();
    // The same width as on the slider. Texts are compared with their padding, so a ticket laid out
    // at the 48 columns of the first 80MM position would not match.
    const int colunas = 50;
    for (const QString &esperado :
         {QStringLiteral("Atendimento: 1234"),
          QStringLiteral("Peso: 2,000 kg").leftJustified(colunas),
          QStringLiteral("Total: R$ 100,00").leftJustified(colunas), QString(colunas, '=')}) {
        QVERIFY2(textos.contains(esperado), qPrintable(esperado + " em\n" + textos.join('\n')));
    }
    // "Modo 1" starts with a line feed, then sets its reduced font for every line; the ticket's
    // texts at double height.
    QCOMPARE(textos.value(0), QString());
    for (const LeitorCodigoBarras::LinhaImpressa &linha : lido.linhas.mid(1)) {
        QVERIFY2(linha.fonteReduzida, qPrintable(linha.texto));
        if (linha.texto.startsWith(QLatin1String("Peso")) ||
            linha.texto.startsWith(QLatin1String("Atendimento"))) {
            QVERIFY(linha.dobroAltura);
        }
    }
    // Nothing was stored, the store holds the edits for the settings frame.
    BancoLocal::fecharConexoes();
    QCOMPARE(ImpressoraConfigService().getFirst(), std::optional<ImpressoraConfigEntity>(salvo));
    // The three values differ from what the page started with, so they show that the widgets wrote
    // to this very store.
    QCOMPARE(store->numeroColunas(), 50);
    QCOMPARE(store->configuracao(), EnumPrinterMode(EnumPrinterMode::modo1));
    QCOMPARE(store->acentuacao(), EnumAcentuacao(EnumAcentuacao::pc850));
    QVERIFY(store->consultarStatus());
    // The ticket in the chosen page: ESC t 2, then the accented capitals as PC850 bytes.
    QVERIFY(captura.recebido.contains(QByteArray("\x1b\x74\x02", 3)));
    // The raw bytes are checked apart from the decoded text below, which depends on the reader's
    // own conversion. There is one byte per letter, 12 for the 12 capitals, where UTF-8 would need
    // 24.
    QVERIFY(
        captura.recebido.contains("Acentos: " + QByteArray::fromHex("80c7e5b590d6e0e9b6d2e2b7")));
    QVERIFY(textos.contains(QStringLiteral("Acentos: ÇÃÕÁÉÍÓÚÂÊÔÀ")));
}

void TstImpressoraConfigPage::falhasDoTeste_data() {
    // The number selects the single condition that differs: 0 changes nothing but the closed port,
    // 1 switches printing off in the record, 2 leaves out the link.
    QTest::addColumn<int>("caso");
    QTest::newRow("porta recusada") << 0;
    QTest::newRow("impressao desabilitada") << 1;
    QTest::newRow("sem vinculacao") << 2;
}

// Each failure in the error dialog with its text; the page stays as it was.
void TstImpressoraConfigPage::falhasDoTeste() {
    QFETCH(int, caso);
    if (caso != 2) {
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
    }
    // Listening without a port number lets the system pick a free one; closing the server again
    // leaves an address where nothing answers, so the connection is refused.
    QTcpServer fechado;
    QVERIFY(fechado.listen(QHostAddress::LocalHost));
    const QString endereco = QStringLiteral("127.0.0.1:%1").arg(fechado.serverPort());
    fechado.close();
    // All rows use the closed port, yet rows 1 and 2 expect their own messages. Printing that is
    // off and a missing link must therefore be reported before a connection is tried.
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::network, caso != 1));
    store->setIpComunicacao(endereco);
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    // Taken after the page has loaded, so the comparison at the end covers the effect of the
    // failed print and not that of opening the page.
    const ImpressoraConfigEntity antes = store->toEntity();

    QTest::mouseClick(Campo::botaoTestar(janela.pagina), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 15000);
    const QString esperado =
        caso == 0 ? QStringLiteral("A impressora recusou a comunicação. Verifique o IP "
                                   "configurado.\nIP configurado: \"%1\"")
                        .arg(endereco)
        : caso == 1 ? QStringLiteral("Impressora não habilitada.")
                    : QStringLiteral("Vinculação não realizada.");
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             esperado);
    QVERIFY(!janela->controller()->imprimindo());
    QCOMPARE(store->toEntity(), antes);
}

// A page closed while its test ticket is on the way shows no failure afterwards.
void TstImpressoraConfigPage::testeSemDialogoComPaginaFechada() {
    // The link is present so that the print gets as far as connecting, where the adapter holds it.
    salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
    // The connection fails only when the test says so, after the page is gone.
    auto adapter = std::make_shared<AdapterPareados>();
    // Set before the click, since conectar reads it at the start of the call.
    adapter->conexaoRetida = true;
    BluetoothInstance::instance().reiniciar(adapter);
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::bluetooth, true));
    // Held by the test as well, so imprimindo can still be followed after the page is deleted. The
    // second half uses the same controller with a new page.
    auto controller = novoController();
    // Records the dialogs as they appear, which also catches one that opens and closes between two
    // checks. It has to exist before the first click.
    VigiaDialogos vigia;
    {
        Janela janela(new ImpressoraConfigPage(controller, store));
        QTest::mouseClick(Campo::botaoTestar(janela.pagina), Qt::LeftButton);
        // The page may be deleted only when the connection attempt is really under way; leaving
        // the scope earlier would test a print that had not started.
        QTRY_VERIFY(adapter->conectando);
        QVERIFY(controller->imprimindo());
    }
    // Lets conectar throw now that the page is gone; the controller must still finish and clear
    // imprimindo.
    adapter->portao.acordar();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->imprimindo(), 10000);
    // The print may be over before a late dialog would open, so the event loop runs a little
    // longer before its absence is checked.
    QTest::qWait(200);
    QCOMPARE(vigia.vistos, QStringList());
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));

    // The same failure with the page open is shown.
    Janela janela(new ImpressoraConfigPage(controller, store));
    QTest::mouseClick(Campo::botaoTestar(janela.pagina), Qt::LeftButton);
    QTRY_VERIFY(adapter->conectando);
    // The same adapter is reused: conexaoRetida is still set, so this second attempt was held as
    // well and now fails in the same way.
    adapter->portao.acordar();
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 10000);
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             QStringLiteral("Não foi possível conectar à impressora."));
}

void TstImpressoraConfigPage::desabilitadaSoInterruptorETeste_data() {
    QTest::addColumn<EnumPrinterType>("tipo");
    // The value given to a row must have exactly the column's type, hence the conversion from the
    // plain enumerator.
    QTest::newRow("usb") << EnumPrinterType(EnumPrinterType::usbSerial);
    QTest::newRow("rede") << EnumPrinterType(EnumPrinterType::network);
    QTest::newRow("bluetooth") << EnumPrinterType(EnumPrinterType::bluetooth);
}

// Printing off: only the switch and the test button take input; the switch turns everything
// on and marks the form as changed.
void TstImpressoraConfigPage::desabilitadaSoInterruptorETeste() {
    QFETCH(EnumPrinterType, tipo);
    // Needed for the Bluetooth row, which would otherwise open with the error dialog about missing
    // hardware and stay without devices.
    BluetoothInstance::instance().reiniciar(std::make_shared<AdapterPareados>());
    auto store = ImpressoraConfigFactory::fromEntity(registro(tipo, false));
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    ImpressoraConfigPage &p = *janela.pagina;
    // A function and not a fixed list, so the second loop looks the widgets up afresh after the
    // switch has changed the page.
    const auto entradas = [&p] {
        QList<QWidget *> lista{Campo::opcaoTipo(&p, EnumPrinterType::usbSerial),
                               Campo::opcaoTipo(&p, EnumPrinterType::network),
                               Campo::bobina(&p),
                               Campo::modo(&p),
                               Campo::aumentarFonte(&p),
                               Campo::codigoBarras(&p),
                               Campo::acentuacao(&p),
                               Campo::consultarStatus(&p),
                               Campo::colunas(&p)};
        // Fields of blocks that are not on screen come back as null and are left out.
        for (QWidget *campo : {static_cast<QWidget *>(Campo::campoPortaUsb(&p)),
                               static_cast<QWidget *>(Campo::campoHost(&p)),
                               static_cast<QWidget *>(Campo::campoPortaRede(&p)),
                               static_cast<QWidget *>(Campo::campoBluetooth(&p))}) {
            if (campo) {
                lista << campo;
            }
        }
        return lista;
    };
    // Nine fixed inputs plus those of the block: host and port for network make 11, the single
    // field of USB or Bluetooth makes 10. The count also keeps the loops below from passing on a
    // list that is too short.
    QCOMPARE(entradas().size(), tipo == EnumPrinterType::network ? 11 : 10);
    for (QWidget *w : entradas()) {
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    }
    QVERIFY(Campo::interruptor(&p)->isEnabled());
    QVERIFY(!Campo::interruptor(&p)->isChecked());
    QVERIFY(Campo::botaoTestar(&p)->isEnabled());
    QVERIFY(!Campo::notaModo(&p)->isVisible());
    QVERIFY(!Campo::infoImpressoraInterna(&p)->isVisible());
    if (tipo == EnumPrinterType::network) {
        // While printing is off, the host's title carries the hint and the port's title is empty,
        // so the hint is not shown twice.
        QCOMPARE(Campo::tituloHost(&p)->text(), QStringLiteral("Habilite a impressão"));
        QCOMPARE(Campo::tituloPortaRede(&p)->text(), QString());
    }
    if (tipo == EnumPrinterType::bluetooth) {
        QCOMPARE(Campo::tituloBluetooth(&p)->text(), QStringLiteral("Habilite a impressão"));
        QCOMPARE(Campo::campoBluetooth(&p)->text(), QStringLiteral("MPT-II"));
        // A stored Bluetooth record leaves both radio buttons unchecked; its block on screen is
        // what shows the type.
        QVERIFY(!Campo::opcaoTipo(&p, EnumPrinterType::usbSerial)->isChecked());
        QVERIFY(!Campo::opcaoTipo(&p, EnumPrinterType::network)->isChecked());
    } else {
        QVERIFY(Campo::opcaoTipo(&p, tipo)->isChecked());
    }
    // A tap on the disabled check box changes nothing.
    QTest::mouseClick(Campo::codigoBarras(&p), Qt::LeftButton);
    // Also checks that merely opening the page has not marked the form as changed, which would
    // make the settings look edited.
    QCOMPARE(store->imprimirCodigoBarras(), false);
    QVERIFY(!p.controller()->formChanged());

    QTest::mouseClick(Campo::interruptor(&p), Qt::LeftButton);
    QCOMPARE(store->impressoraHabilitada(), true);
    QVERIFY(p.controller()->formChanged());
    for (QWidget *w : entradas()) {
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }
    QVERIFY(Campo::notaModo(&p)->isVisible());
    if (tipo == EnumPrinterType::network) {
        QCOMPARE(Campo::tituloHost(&p)->text(), QStringLiteral("Servidor"));
        QCOMPARE(Campo::tituloPortaRede(&p)->text(), QStringLiteral("Porta"));
    }
    if (tipo == EnumPrinterType::bluetooth) {
        QCOMPARE(Campo::tituloBluetooth(&p)->text(), QStringLiteral("Nome do dispositivo"));
    }
    // Choosing the other connection replaces the block.
    const EnumPrinterType outro = tipo == EnumPrinterType::network
                                      ? EnumPrinterType(EnumPrinterType::usbSerial)
                                      : EnumPrinterType(EnumPrinterType::network);
    QTest::mouseClick(Campo::opcaoTipo(&p, outro), Qt::LeftButton);
    QCOMPARE(store->tipoComunicacaoImpressora(), outro);
    // Checked right after the click, before the event loop runs. The old block may still exist and
    // the new one is not shown yet, which is the situation doBloco tells apart.
    QCOMPARE(Campo::campoHost(&p) != nullptr, outro == EnumPrinterType::network);
    QCOMPARE(Campo::campoPortaUsb(&p) != nullptr, outro == EnumPrinterType::usbSerial);
    // Matters for the Bluetooth row, where this field was on screen until the click.
    QVERIFY(!Campo::campoBluetooth(&p));
}

// 80MM after 58MM gives 48 columns and the rounded steps up to 64; 58MM gives 32 whatever the
// slider showed.
void TstImpressoraConfigPage::larguraDaBobinaEColunas() {
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::usbSerial, true));
    // Different from the first step, so a later reset to the start of a range can be seen.
    store->setNumeroColunas(40);
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    QSlider *slider = Campo::colunas(janela.pagina);
    QCOMPARE(Campo::textoColunas(janela.pagina)->text(), QStringLiteral("40"));
    // On 58MM paper the columns start at 32 and go up by one per position, so 40 columns are
    // position 40 - 32 = 8.
    QCOMPARE(slider->value(), 8);

    escolherNaLista(Campo::bobina(janela.pagina), QStringLiteral("80MM"));
    QCOMPARE(store->tamanhoBobinaImpressora(),
             EnumTamanhoBobinaImpressora(EnumTamanhoBobinaImpressora::bobina80MM));
    // The choice of paper replaces the old 40, which is below the 80MM range, with the start of
    // that range.
    QCOMPARE(store->numeroColunas(), 48);
    QCOMPARE(slider->value(), 0);
    // Ten positions cover 48 to 64, so each is worth 1.6 columns and is rounded: position 1 gives
    // 49.6 and so 50, position 2 gives 51.2 and so 51, position 9 gives 62.4 and so 62. That is
    // why the steps are uneven.
    QList<int> passos{store->numeroColunas()};
    slider->setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(slider, Qt::Key_Right);
        passos << store->numeroColunas();
    }
    QCOMPARE(passos, (QList<int>{48, 50, 51, 53, 54, 56, 58, 59, 61, 62, 64}));
    QCOMPARE(Campo::textoColunas(janela.pagina)->text(), QStringLiteral("64"));

    escolherNaLista(Campo::bobina(janela.pagina), QStringLiteral("58MM"));
    // Falls from 64 straight to 32 and does not keep the slider's last position, which would have
    // meant 42.
    QCOMPARE(store->numeroColunas(), 32);
    QCOMPARE(slider->value(), 0);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(store->numeroColunas(), 42);
    // The drop-down takes the keyboard focus when pressed.
    Campo::colunas(janela.pagina)->setFocus();
    // The slider held the focus until now, so the last check can pass only if this press moved it
    // to the drop-down.
    QTest::mouseClick(Campo::bobina(janela.pagina), Qt::LeftButton);
    QTRY_VERIFY(Campo::bobina(janela.pagina)->view()->isVisible());
    Campo::bobina(janela.pagina)->hidePopup();
    QTRY_VERIFY(Campo::bobina(janela.pagina)->hasFocus());
}

void TstImpressoraConfigPage::redeDivideEJunta_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("porta");
    QTest::newRow("host e porta") << "192.168.0.5:9100"
                                  << "192.168.0.5"
                                  << "9100";
    // Without a colon neither part is shown, while the store keeps the text. The first key press
    // then replaces it: typing 1 as the port stores ":1".
    QTest::newRow("sem dois pontos") << "192.168.0.5"
                                     << ""
                                     << "";
    // The first two parts fill the fields. The ":7" stays in the store until the first edit and is
    // then gone, as the joined text is "impressora:91001".
    QTest::newRow("dois separadores") << "impressora:9100:7"
                                      << "impressora"
                                      << "9100";
    QTest::newRow("vazio") << ""
                           << ""
                           << "";
}

// Split when the block opens (without writing back); every keystroke joins both fields again;
// the port takes digits only.
void TstImpressoraConfigPage::redeDivideEJunta() {
    QFETCH(QString, ip);
    QFETCH(QString, host);
    QFETCH(QString, porta);
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::network, true));
    store->setIpComunicacao(ip);
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    QCOMPARE(Campo::campoHost(janela.pagina)->text(), host);
    QCOMPARE(Campo::campoPortaRede(janela.pagina)->text(), porta);
    // Showing the split parts must not write them back, or just opening the page would alter the
    // two rows whose text does not split evenly.
    QCOMPARE(store->ipComunicacao(), std::optional<QString>(ip));

    // The letter is refused by the field, so "9100" becomes "91001" and the letter never reaches
    // the store.
    QTest::keyClicks(Campo::campoPortaRede(janela.pagina), QStringLiteral("1a"));
    QCOMPARE(Campo::campoPortaRede(janela.pagina)->text(), porta + QStringLiteral("1"));
    QCOMPARE(store->ipComunicacao(), std::optional<QString>(host + ':' + porta + '1'));
    QTest::keyClick(Campo::campoHost(janela.pagina), Qt::Key_Backspace);
    QCOMPARE(store->ipComunicacao(),
             std::optional<QString>(host.chopped(host.isEmpty() ? 0 : 1) + ':' + porta + '1'));
}

// The stored port shows formatted; a port typed by hand is stored as typed.
void TstImpressoraConfigPage::portaUsbDigitadaComoDigitada() {
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::usbSerial, true));
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    QLineEdit *campo = Campo::campoPortaUsb(janela.pagina);
    QCOMPARE(campo->text(), QStringLiteral("COM3"));
    campo->setFocus();
    campo->selectAll();
    // Types \\.\COM4. Unlike the stored port shown at the start, typed text is not shortened while
    // the user is writing, so field and store stay equal.
    QTest::keyClicks(campo, QStringLiteral("\\\\.\\COM4"));
    QCOMPARE(campo->text(), QStringLiteral("\\\\.\\COM4"));
    QCOMPARE(store->portaComunicacao(), std::optional<QString>(QStringLiteral("\\\\.\\COM4")));
}

// The devices are the lp* files of the controller's folder; choosing one stores its path, sets
// printing on and the stored "elgin" mode, read-only until then, back to the default. "ATUALIZAR"
// searches again.
void TstImpressoraConfigPage::dispositivosUsbDaPasta() {
    QTemporaryDir pasta;
    // Created in the order lp3, lp0, while the list is expected as lp0, lp3; "outro" must be left
    // out because of its name.
    criarDispositivo(pasta.filePath(QStringLiteral("lp3")));
    criarDispositivo(pasta.filePath(QStringLiteral("lp0")));
    criarDispositivo(pasta.filePath(QStringLiteral("outro")));
    ImpressoraConfigEntity e = registro(EnumPrinterType::usbSerial, true);
    e.configuracao = EnumPrinterMode::elgin;
    auto store = ImpressoraConfigFactory::fromEntity(e);
    Janela janela(new ImpressoraConfigPage(
        novoController(ImpressoraConfigController::Dispositivos{pasta.path()}), store));
    QVERIFY(!Campo::modo(janela.pagina)->isEnabled());
    QCOMPARE(Campo::modo(janela.pagina)->currentText(), QStringLiteral("Desabilitado (Padrão)"));
    // The drop-down shows the default text although the store holds elgin, so the page must not
    // write the shown mode back when it opens.
    QCOMPARE(store->configuracao(), EnumPrinterMode(EnumPrinterMode::elgin));

    // Has to exist before the tap, because the loading dialog may already be gone when the devices
    // dialog is found. Its entries have the form "object name:message".
    VigiaDialogos vigia;
    QDialog *dialogo = abrirDispositivosUsb(janela.pagina);
    QVERIFY(dialogo);
    QCOMPARE(vigia.vistos.value(0), QStringLiteral("loadingDialog:Carregando a lista de portas de "
                                                   "comunicação..."));
    QCOMPARE(dialogo->findChild<QLabel *>(QStringLiteral("titulo"))->text(),
             QStringLiteral("Impressoras USB conectadas"));
    auto *lista = dialogo->findChild<QListWidget *>(QStringLiteral("listaDispositivos"));
    QCOMPARE(linhasDaLista(lista), (QStringList{pasta.filePath(QStringLiteral("lp0")),
                                                pasta.filePath(QStringLiteral("lp3"))}));

    // Added while the dialog is open, so it can appear only through a new search. The same list
    // widget is refilled, and lista stays usable.
    criarDispositivo(pasta.filePath(QStringLiteral("lp1")));
    QTest::mouseClick(botao(dialogo, QStringLiteral("ATUALIZAR")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lista->count(), 3, 10000);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    // Entry 0 is the loading dialog of the first search and entry 1 the devices dialog, so the
    // second search's loading dialog is entry 2.
    QCOMPARE(vigia.vistos.value(2), QStringLiteral("loadingDialog:Carregando a lista de portas de "
                                                   "comunicação..."));

    // The rows are now lp0, lp1, lp3, so index 2 is lp3.
    QListWidgetItem *item = lista->item(2);
    // List items are not widgets, so the click goes to the viewport, at the item's position in the
    // viewport's coordinates.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(item).center());
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("dispositivosUsbDialog")));
    // The store is written after the dialog has closed, hence another wait instead of a plain
    // comparison.
    QTRY_COMPARE(store->portaComunicacao(),
                 std::optional<QString>(pasta.filePath(QStringLiteral("lp3"))));
    QCOMPARE(Campo::campoPortaUsb(janela.pagina)->text(), pasta.filePath(QStringLiteral("lp3")));
    QCOMPARE(store->impressoraHabilitada(), true);
    // The choice replaces elgin by the default mode, and with elgin gone the drop-down can be used
    // again.
    QCOMPARE(store->configuracao(), EnumPrinterMode(EnumPrinterMode::desabilitado));
    QVERIFY(Campo::modo(janela.pagina)->isEnabled());

    // Cancelled: nothing changes.
    dialogo = abrirDispositivosUsb(janela.pagina);
    QVERIFY(dialogo);
    QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("dispositivosUsbDialog")));
    QCOMPARE(store->portaComunicacao(),
             std::optional<QString>(pasta.filePath(QStringLiteral("lp3"))));
}

void TstImpressoraConfigPage::portaUsbManual_data() {
    QTest::addColumn<QString>("digitada");
    QTest::addColumn<bool>("aceita");
    QTest::addColumn<QString>("exibida");
    QTest::newRow("porta serial") << "\\\\.\\COM10" << true << "COM10";
    // Neither the stored nor the shown text is trimmed; spaces matter only when there is nothing
    // else.
    QTest::newRow("com espacos") << " COM7 " << true << " COM7 ";
    // The blank text is refused, so the field still shows the port from registro, COM3.
    QTest::newRow("em branco") << "   " << false << "COM3";
}

// A port typed in "Digite o nome da porta" is stored as typed; a blank one keeps the devices
// dialog open.
void TstImpressoraConfigPage::portaUsbManual() {
    QFETCH(QString, digitada);
    QFETCH(bool, aceita);
    QFETCH(QString, exibida);
    // Left empty, so the search finds nothing and the dialog shows its message in place of the
    // list.
    QTemporaryDir pasta;
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::usbSerial, true));
    Janela janela(new ImpressoraConfigPage(
        novoController(ImpressoraConfigController::Dispositivos{pasta.path()}), store));
    QDialog *dispositivos = abrirDispositivosUsb(janela.pagina);
    QVERIFY(dispositivos);
    QCOMPARE(texto(dispositivos, QStringLiteral("mensagem")),
             QStringLiteral("Nenhuma impressora conectada"));
    QVERIFY(!dispositivos->findChild<QListWidget *>()->isVisible());

    QTest::mouseClick(botao(dispositivos, QStringLiteral("INFORMAR PORTA MANUALMENTE")),
                      Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("portaManualDialog")));
    QDialog *manual = dialogoAberto(QStringLiteral("portaManualDialog"));
    QCOMPARE(manual->findChild<QLabel *>(QStringLiteral("titulo"))->text(),
             QStringLiteral("Digite o nome da porta"));
    auto *campo = manual->findChild<QLineEdit *>(QStringLiteral("nomePorta"));
    QCOMPARE(campo->placeholderText(), QStringLiteral("Nome da porta"));
    QTRY_VERIFY(campo->hasFocus());
    QTest::keyClicks(campo, digitada);
    QTest::mouseClick(botao(manual, QStringLiteral("CONFIRMAR")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("portaManualDialog")));
    // An accepted port closes both dialogs and is then stored with its prefix and spaces intact.
    if (aceita) {
        QTRY_VERIFY(!dialogoAberto(QStringLiteral("dispositivosUsbDialog")));
        QTRY_COMPARE(store->portaComunicacao(), std::optional<QString>(digitada));
    } else {
        // Only the dialog for typing has closed. The short wait gives the devices dialog time to
        // close by mistake before it is checked.
        QTest::qWait(100);
        QVERIFY(dialogoAberto(QStringLiteral("dispositivosUsbDialog")));
        QCOMPARE(store->portaComunicacao(), std::optional<QString>(QStringLiteral("\\\\.\\COM3")));
    }
    // The store keeps \\.\COM10 while the field shows COM10, so the two are compared with
    // different expected values.
    QCOMPARE(Campo::campoPortaUsb(janela.pagina)->text(), exibida);
}

void TstImpressoraConfigPage::formatPrinterName_data() {
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("exibido");
    QTest::newRow("porta serial") << "\\\\.\\COM3"
                                  << "COM3";
    QTest::newRow("interface usb")
        << "\\??\\USB#VID_0519&PID_2013#20180117001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"
        << "USB - 20180117001";
    // Only two parts, so there is no third one to show and the whole path follows "USB - ".
    QTest::newRow("interface com duas partes") << "\\??\\USB#VID_0519"
                                               << "USB - \\??\\USB#VID_0519";
    // Paths and names that match neither Windows form come back unchanged, and so does an empty
    // text.
    QTest::newRow("caminho linux") << "/dev/usb/lp0"
                                   << "/dev/usb/lp0";
    QTest::newRow("nome da porta") << "COM4"
                                   << "COM4";
    QTest::newRow("vazio") << ""
                           << "";
}

void TstImpressoraConfigPage::formatPrinterName() {
    QFETCH(QString, caminho);
    QFETCH(QString, exibido);
    QCOMPARE(ImpressoraConfigController::formatPrinterName(caminho), exibido);
}

// The desktop has no Bluetooth serial: opening a stored Bluetooth record and tapping its field
// both say so.
void TstImpressoraConfigPage::bluetoothSemHardware() {
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::bluetooth, true));
    const QString mensagem = QStringLiteral("Este dispositivo não possui hardware para bluetooth.");
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    // No tap has been made yet: the search done while opening the page causes this first dialog.
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             mensagem);
    // The failed search must end the loading state too, or the page would stay busy.
    QVERIFY(!janela->controller()->isLoading());
    // Closed and waited for, so the dialog found after the tap below is a new one and not this
    // one.
    QTest::mouseClick(botao(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("FECHAR")),
                      Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("errorDialog")));

    // The stored device name stays on screen although no device could be searched for.
    QCOMPARE(Campo::campoBluetooth(janela.pagina)->text(), QStringLiteral("MPT-II"));
    QTest::mouseClick(Campo::campoBluetooth(janela.pagina), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             mensagem);
    QVERIFY(!dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
}

// A paired device picked in the dialog replaces name, address and mode (columns and paper stay),
// switches printing on and closes the connection to the device used before.
void TstImpressoraConfigPage::bluetoothEscolheDispositivo() {
    auto adapter = std::make_shared<AdapterPareados>();
    // The second device has no name, which leads to the replacement text checked below.
    adapter->pareados = {BluetoothDispositivo{QStringLiteral("Impressora Cozinha"),
                                              QStringLiteral("AA:BB:CC:DD:EE:01")},
                         BluetoothDispositivo{std::nullopt, QStringLiteral("AA:BB:CC:DD:EE:02")}};
    BluetoothInstance::instance().reiniciar(adapter);
    // Opens a connection to the address that registro stores, so that there is one to close when
    // another device is chosen. The negated result means that no error came back.
    QVERIFY(
        !rodar(PrinterBluetooth().connect(PrintParams{QStringLiteral("00:11:22:33:44:55"), {}})));
    ImpressoraConfigEntity e = registro(EnumPrinterType::bluetooth, false);
    // None of these may be mistaken for a default: modo2 has to be reset by the choice, while 48
    // columns and 80MM have to survive it.
    e.configuracao = EnumPrinterMode::modo2;
    e.numeroColunas = 48;
    e.tamanhoBobinaImpressora = EnumTamanhoBobinaImpressora::bobina80MM;
    auto store = ImpressoraConfigFactory::fromEntity(e);
    Janela janela(new ImpressoraConfigPage(novoController(), store));
    // A stored Bluetooth record is searched for once on opening, even with printing off.
    QCOMPARE(adapter->buscas, 1);
    QCOMPARE(janela->controller()->dispositivosPareados().size(), 2);

    // Disabled: a tap opens nothing.
    QTest::mouseClick(Campo::campoBluetooth(janela.pagina), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(!dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    QTest::mouseClick(Campo::interruptor(janela.pagina), Qt::LeftButton);
    QTest::mouseClick(Campo::campoBluetooth(janela.pagina), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("dispositivosPareadosDialog"));
    // One search on opening and one for this tap; the tap made while printing was off started
    // none.
    QCOMPARE(adapter->buscas, 2);
    auto *lista = dialogo->findChild<QListWidget *>(QStringLiteral("listaDispositivos"));
    QCOMPARE(lista->count(), 2);
    QStringList nomes;
    for (QLabel *l : lista->findChildren<QLabel *>(QStringLiteral("nome"))) {
        nomes << l->text();
    }
    // Sorted so that the check does not depend on the order in which findChildren returns the
    // labels.
    nomes.sort();
    QCOMPARE(nomes, (QStringList{QStringLiteral("Impressora Cozinha"),
                                 QStringLiteral("Nome não encontrado")}));

    // Row 1 is the device without a name, ending in 02, so the choice covers the missing name as
    // well.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      lista->visualItemRect(lista->item(1)).center());
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    // The replacement text itself is stored as the name; the device is still identified by its
    // address.
    QCOMPARE(store->nomeImpressora(), QStringLiteral("Nome não encontrado"));
    QCOMPARE(store->serialImpressora(),
             std::optional<QString>(QStringLiteral("AA:BB:CC:DD:EE:02")));
    QCOMPARE(store->impressoraHabilitada(), true);
    QCOMPARE(store->configuracao(), EnumPrinterMode(EnumPrinterMode::desabilitado));
    QCOMPARE(store->numeroColunas(), 48);
    QCOMPARE(store->tamanhoBobinaImpressora(),
             EnumTamanhoBobinaImpressora(EnumTamanhoBobinaImpressora::bobina80MM));
    QTRY_COMPARE(Campo::campoBluetooth(janela.pagina)->text(),
                 QStringLiteral("Nome não encontrado"));
    // Closing happens after the choice, hence the wait. Comparing the whole list also shows that
    // exactly one connection was closed.
    QTRY_COMPARE(adapter->fechadas, QStringList{QStringLiteral("00:11:22:33:44:55")});
}

// "CONFIGURAR BLUETOOTH" (no system settings here) waits with the progress indicator and
// searches again.
void TstImpressoraConfigPage::configurarBluetoothEsperaERecarrega() {
    auto adapter = std::make_shared<AdapterPareados>();
    BluetoothInstance::instance().reiniciar(adapter);
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::bluetooth, true));
    ImpressoraConfigController::Dispositivos dispositivos;
    // Long enough for the checks made during the wait, short enough not to hold up the test.
    dispositivos.esperaConfigurarBluetooth = 1500ms;
    Janela janela(new ImpressoraConfigPage(novoController(dispositivos), store));
    QTest::mouseClick(Campo::campoBluetooth(janela.pagina), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    // The concrete type is needed for textoVazio, progresso and lista.
    auto *dialogo = qobject_cast<DispositivosPareadosWidget *>(
        dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    QVERIFY(dialogo);
    QCOMPARE(texto(dialogo, QStringLiteral("mensagem")),
             QStringLiteral("Nenhum dispositivo encontrado."));
    QVERIFY(dialogo->textoVazio()->isVisible());
    // Remembered instead of a fixed number, so the checks below count only what the button causes.
    const int buscas = adapter->buscas;

    // Stands for a device paired while the user is away in the system settings. The adapter reads
    // pareados at each search, so the open dialog does not know of it yet.
    adapter->pareados = {BluetoothDispositivo{QStringLiteral("Nova"), QStringLiteral("01")}};
    QTest::mouseClick(botao(dialogo, QStringLiteral("CONFIGURAR BLUETOOTH")), Qt::LeftButton);
    // This check and the next three must run within the 1500 ms wait: progress is shown, the empty
    // text is hidden and no search has begun.
    QVERIFY(janela->controller()->isLoading());
    QVERIFY(dialogo->progresso()->isVisible());
    QVERIFY(!dialogo->textoVazio()->isVisible());
    QCOMPARE(adapter->buscas, buscas);
    QTRY_VERIFY_WITH_TIMEOUT(!janela->controller()->isLoading(), 15000);
    // Exactly one new search, made after the wait and not before it.
    QCOMPARE(adapter->buscas, buscas + 1);
    QVERIFY(!dialogo->progresso()->isVisible());
    QCOMPARE(dialogo->lista()->count(), 1);
    QVERIFY(dialogo->lista()->isVisible());
    QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    // Cancelling keeps the stored address, although a new device was on the list.
    QCOMPARE(store->serialImpressora(),
             std::optional<QString>(QStringLiteral("00:11:22:33:44:55")));
}

// Through the settings frame: its printer entry shows this page on the frame's own store, and
// an edit on the page is in that store.
void TstImpressoraConfigPage::edicoesChegamAoQuadro() {
    salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                     QStringLiteral("vinc-1"), false);
    ImpressoraConfigEntity salvo = registro(EnumPrinterType::network, false);
    ImpressoraConfigService().saveOrUpdate(salvo);
    // The router places its pages in this widget. It is declared first, so it still exists while
    // the router is being destroyed.
    QStackedWidget janela;
    janela.resize(1280, 720);
    auto router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
    // The negated result means that the navigation reported no error.
    QVERIFY(!rodar(router->navegar(QStringLiteral("/configuracoes/"))));
    auto *pagina = qobject_cast<ConfiguracaoPage *>(router->paginaAtual());
    QVERIFY(pagina);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    // Both are needed: the settings page with its menu loaded, and a first child page beside it.
    QTRY_VERIFY_WITH_TIMEOUT(pagina->carregada() && router->filhoAtual(), 10000);
    LinhaMenuConfiguracao *linha = nullptr;
    for (LinhaMenuConfiguracao *l : pagina->linhasMenu()) {
        // The entry is found by its title and not by position, so the order of the menu may
        // change.
        if (l->item()->titulo() == QStringLiteral("Impressora")) {
            linha = l;
        }
    }
    QVERIFY(linha);
    QTest::mouseClick(linha, Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<ImpressoraConfigPage *>(router->filhoAtual()));
    auto *impressora = qobject_cast<ImpressoraConfigPage *>(router->filhoAtual());
    QCOMPARE(router->caminhoFilhoAtual(), QStringLiteral("/configuracoes/impressora_config/"));
    QTRY_VERIFY(impressora->carregada());
    const std::shared_ptr<ImpressoraConfigStore> doQuadro =
        pagina->controller()->impressoraConfig();
    // Comparing shared pointers compares the objects' addresses, so this demands the very same
    // store and not an equal copy.
    QCOMPARE(impressora->controller()->impressoraConfig(), doQuadro);
    QCOMPARE(Campo::campoHost(impressora)->text(), QStringLiteral("192.168.0.50"));

    QTest::mouseClick(Campo::interruptor(impressora), Qt::LeftButton);
    // Selected so that the typed digits replace 9100 instead of following it.
    Campo::campoPortaRede(impressora)->selectAll();
    QTest::keyClicks(Campo::campoPortaRede(impressora), QStringLiteral("9101"));
    QCOMPARE(doQuadro->impressoraHabilitada(), true);
    QCOMPARE(doQuadro->ipComunicacao(),
             std::optional<QString>(QStringLiteral("192.168.0.50:9101")));

    fecharDialogosRestantes();
    // The router goes while its pages still exist; the pages left in the stack are deleted after
    // it.
    router.reset();
    while (janela.count() > 0) {
        // Deleting a page takes it out of the stack, so the count falls and the loop ends.
        delete janela.widget(0);
    }
}

void TstImpressoraConfigPage::capturasPagina_data() {
    QTest::addColumn<EnumPrinterType>("tipo");
    QTest::addColumn<bool>("habilitada");
    QTest::addColumn<int>("bobina");
    for (const auto &[nome, tipo] :
         {std::pair{"usb", EnumPrinterType::usbSerial}, std::pair{"rede", EnumPrinterType::network},
          std::pair{"bluetooth", EnumPrinterType::bluetooth}}) {
        for (const bool habilitada : {true, false}) {
            for (const int bobina : {58, 80}) {
                // Gives 3 types x 2 states x 2 widths = 12 rows. The row name is also the name of
                // the saved picture, so it has to be unique.
                QTest::addRow("impressora_%s_%s_%dmm", nome,
                              habilitada ? "habilitada" : "desabilitada", bobina)
                    << EnumPrinterType(tipo) << habilitada << bobina;
            }
        }
    }
}

void TstImpressoraConfigPage::capturasPagina() {
    QFETCH(EnumPrinterType, tipo);
    QFETCH(bool, habilitada);
    QFETCH(int, bobina);
    // A stored Bluetooth record on this desktop: the page shows it, a stand-in lists devices.
    BluetoothInstance::instance().reiniciar(std::make_shared<AdapterPareados>());
    ImpressoraConfigEntity e = registro(tipo, habilitada);
    // The lookup gives an optional that is used without a check, so the width must be one the enum
    // knows, as 58 and 80 are.
    e.tamanhoBobinaImpressora = *EnumTamanhoBobinaImpressora::getByValue(bobina);
    // Both lie on a slider position away from the start: 48 + 3 x 1.6 = 52.8, rounded to 53, and
    // 32 + 4 = 36.
    e.numeroColunas = bobina == 80 ? 53 : 36;
    e.imprimirCodigoBarras = true;
    Janela janela(
        new ImpressoraConfigPage(novoController(), ImpressoraConfigFactory::fromEntity(e)));
    // Tall enough to show every item down to the test button.
    janela->resize(980, 1000);
    // Lets the new size be laid out before the picture is taken.
    QCoreApplication::processEvents();
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
    QVERIFY(salvarCaptura(janela.pagina, QString::fromLatin1(QTest::currentDataTag())));
}

void TstImpressoraConfigPage::capturasDialogos() {
    // Empty for the first picture; files are added later for the one with devices.
    QTemporaryDir pasta;
    auto store = ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::usbSerial, true));
    Janela janela(new ImpressoraConfigPage(
        novoController(ImpressoraConfigController::Dispositivos{pasta.path()}), store));
    janela->resize(1280, 720);

    QDialog *dialogo = abrirDispositivosUsb(janela.pagina);
    QVERIFY(dialogo);
    QCoreApplication::processEvents();
    QVERIFY(salvarCaptura(dialogo, QStringLiteral("dialogo_usb_sem_dispositivos")));
    QTest::mouseClick(botao(dialogo, QStringLiteral("INFORMAR PORTA MANUALMENTE")), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("portaManualDialog")));
    QDialog *manual = dialogoAberto(QStringLiteral("portaManualDialog"));
    QTest::keyClicks(manual->findChild<QLineEdit *>(), QStringLiteral("COM7"));
    QCoreApplication::processEvents();
    QVERIFY(salvarCaptura(manual, QStringLiteral("dialogo_porta_manual")));
    QTest::mouseClick(botao(manual, QStringLiteral("CONFIRMAR")), Qt::LeftButton);
    // The page's choice has ended once the port is stored; only then does a tap open again.
    QTRY_COMPARE(store->portaComunicacao(), std::optional<QString>(QStringLiteral("COM7")));

    // Must exist before the next tap, since each opening of the dialog searches the folder again.
    criarDispositivo(pasta.filePath(QStringLiteral("lp0")));
    criarDispositivo(pasta.filePath(QStringLiteral("lp1")));
    dialogo = abrirDispositivosUsb(janela.pagina);
    QVERIFY(dialogo);
    QCoreApplication::processEvents();
    QVERIFY(salvarCaptura(dialogo, QStringLiteral("dialogo_usb_com_dispositivos")));
    QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("dispositivosUsbDialog")));

    auto adapter = std::make_shared<AdapterPareados>();
    adapter->pareados = {
        BluetoothDispositivo{QStringLiteral("Impressora Cozinha"),
                             QStringLiteral("AA:BB:CC:DD:EE:01")},
        BluetoothDispositivo{QStringLiteral("MPT-II"), QStringLiteral("00:11:22:33:44:55")}};
    // Installed before the second page is built, because a page with a Bluetooth record already
    // searches while it opens.
    BluetoothInstance::instance().reiniciar(adapter);
    auto bluetooth =
        ImpressoraConfigFactory::fromEntity(registro(EnumPrinterType::bluetooth, true));
    Janela outra(new ImpressoraConfigPage(novoController(), bluetooth));
    outra->resize(1280, 720);
    QTest::mouseClick(Campo::campoBluetooth(outra.pagina), Qt::LeftButton);
    QTRY_VERIFY(dialogoAberto(QStringLiteral("dispositivosPareadosDialog")));
    QCoreApplication::processEvents();
    // The dialog is still open when the test ends; the destructor of outra closes it before
    // deleting its page.
    QVERIFY(salvarCaptura(dialogoAberto(QStringLiteral("dispositivosPareadosDialog")),
                          QStringLiteral("dialogo_dispositivos_pareados")));
}

// Creates the application and runs the slots. The include below brings in the generated code for
// the Q_OBJECT class, needed because the class is declared in a .cpp file.
QTEST_MAIN(TstImpressoraConfigPage)
#include "tst_impressora_config_page.moc"
