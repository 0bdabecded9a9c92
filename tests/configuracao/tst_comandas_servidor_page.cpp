/*
 * Operates the comandas and server settings pages through synthesised mouse and key events and
 * checks that the changes reach the model behind the page. `Janela` shows a page, then closes
 * leftover dialogs and deletes it at the end of its scope; the store or record is shared with the
 * test, which compares it between steps. Models are expected to change at once, while the list of
 * items may follow later, so its rows are compared with retrying macros after an edit. The Trama
 * server is obtained once for the whole run, and the data folder is renewed for each test and row.
 */
#include "comandas_config/comandas_config_page.h"
#include "hub/hub_atendimento_mock.h"
#include "hub/hub_atendimento_trama.h"
#include "records/vinculacao/vinculacao_service.h"
#include "servidor_config/servidor_config_page.h"
#include "servidor_config/servidor_config_service.h"
#include "support/apoio_configuracao.h"
#include "support/rede_teste.h"
#include "support/registros_teste.h"
#include "support/servidor_trama_teste.h"
#include "theme/theme.h"
#include "widgets/checkbox_form_field.h"
#include "widgets/info_widget.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace DialogosTeste;

namespace {

// A page shown alone in a 1280 × 720 window, as the settings frame's area shows it.
template <typename P> struct Janela {
    // Takes ownership of the page. It must really be on screen, because the tests read visibility
    // and geometry and click on it; if it never shows, `qFatal` ends the whole program instead of
    // failing one test.
    explicit Janela(P *pagina)
        : pagina(pagina) {
        pagina->resize(980, 720);
        pagina->show();
        if (!QTest::qWaitForWindowExposed(pagina)) {
            qFatal("página não exibida");
        }
    }
    ~Janela() {
        // Leftover dialogs are closed while the page still exists. The QPointer turns null if the
        // page was already deleted, and the delete then does nothing.
        fecharDialogosRestantes();
        delete pagina.data();
    }
    QPointer<P> pagina;
};

QStringList textosDaLista(ListaItensComanda *lista) {
    QStringList textos;
    for (QWidget *linha : lista->linhas()) {
        textos << linha->findChild<QLabel *>(QStringLiteral("textoItem"))->text();
    }
    return textos;
}

void mouse(QWidget *alvo, QEvent::Type tipo, QPoint ponto) {
    // Following Qt's convention, a move has no button of its own but the left one held down, and a
    // release names the left button with none held. `sendEvent` delivers at once and to `alvo`
    // itself, even when the point lies outside it, as in a real drag after the press.
    QMouseEvent evento(tipo, ponto, alvo->mapToGlobal(ponto),
                       tipo == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                       tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(alvo, &evento);
}

// Drags row `de` by its handle to the gap before position `para`, through mouse events.
void arrastar(ListaItensComanda *lista, int de, int para) {
    QWidget *alca = lista->linhas().at(de)->findChild<QLabel *>(QStringLiteral("alcaArraste"));
    QVERIFY(alca);
    // A gap equal to the row count lies 4 pixels below the last row; another gap is aimed at 2
    // pixels inside the top of row `para`. With three rows, 3 is below the last and 0 at the top
    // of the first.
    const int y = para >= lista->linhas().size() ? lista->linhas().last()->geometry().bottom() + 4
                                                 : lista->linhas().at(para)->geometry().top() + 2;
    // Worked out before the press, in the coordinates of the handle at rest, since the handle
    // receives all the events. The halfway move makes the drag pass through a point in between
    // instead of jumping.
    const QPoint destino = alca->mapFrom(lista, QPoint(20, y));
    mouse(alca, QEvent::MouseButtonPress, QPoint(10, 10));
    mouse(alca, QEvent::MouseMove, (QPoint(10, 10) + destino) / 2);
    mouse(alca, QEvent::MouseMove, destino);
    mouse(alca, QEvent::MouseButtonRelease, destino);
}

std::shared_ptr<FabricaHubAtendimento> fabrica() {
    // The lambda keeps its own share of the service, so the service lives as long as the factory
    // that may call it later. Each call builds a new hub, and the second backend is left empty.
    auto vinculacao = std::make_shared<VinculacaoService>();
    return std::make_shared<FabricaHubAtendimento>(
        vinculacao, FabricaHubAtendimento::Backends{
                        [vinculacao] { return std::make_shared<HubAtendimentoTrama>(vinculacao); },
                        {},
                        [] { return std::make_shared<HubAtendimentoMock>(); }});
}

ServidorConfigPage *novaPaginaServidor(std::shared_ptr<VinculacaoEntity> vinculacao) {
    return new ServidorConfigPage(std::make_shared<ServidorConfigController>(
                                      std::make_shared<ServidorConfigService>(fabrica())),
                                  std::move(vinculacao));
}

} // namespace

class TstComandasServidorPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tipoDeComandaEEnvio();
    void adicionarERemoverItens();
    void arrastarItens_data();
    void arrastarItens();
    void servidorEditaORegistro();
    void testarConexao_data();
    void testarConexao();
    void testeSemDialogoComPaginaFechada();
    void capturas_data();
    void capturas();

private:
    // Shared by the whole run, so a test that depends on the contents of the tables has to rebuild
    // them first, as `testarConexao` does.
    std::unique_ptr<ServidorTramaTeste> m_trama;
    std::unique_ptr<PastaDadosTemporaria> m_dir;
};

void TstComandasServidorPage::initTestCase() {
    // The cast succeeds because QTEST_MAIN creates a QApplication; the theme goes on before any
    // page is built.
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QString ausente;
    m_trama = ServidorTramaTeste::paraOsTestes(ausente);
    if (!m_trama) {
        // `ausente` carries the reason for the missing server. A failure here makes Qt Test skip
        // the test functions, so they can use `m_trama` without checking it.
        QFAIL(qPrintable(ausente));
    }
}

void TstComandasServidorPage::init() {
    m_dir = std::make_unique<PastaDadosTemporaria>();
}

void TstComandasServidorPage::cleanup() {
    // Done here and not left to `init`, where assigning a new folder would destroy the old one
    // only after the new one was made.
    m_dir.reset();
}

// The radio rows choose the type; reusable comandas switch sending on and grey it out, show
// the note and hide the items, which stay in the store.
void TstComandasServidorPage::tipoDeComandaEEnvio() {
    auto store = std::make_shared<ComandasConfigStore>();
    store->setItensComanda({QStringLiteral("Mesa"), QStringLiteral("Obrigado!")});
    Janela janela(new ComandasConfigPage(std::make_shared<ComandasConfigController>(), store));
    ComandasConfigPage &pagina = *janela.pagina;
    QCOMPARE(pagina.controller()->comandasConfig(), store);
    QVERIFY(!pagina.opcao(EnumTipoComanda::comandaImpressa)->isChecked());
    QVERIFY(!pagina.opcao(EnumTipoComanda::comandaReutilizavel)->isChecked());

    QTest::mouseClick(pagina.linhaOpcao(EnumTipoComanda::comandaImpressa), Qt::LeftButton);
    QCOMPARE(store->tipo(), std::optional<EnumTipoComanda>(EnumTipoComanda::comandaImpressa));
    QVERIFY(pagina.opcao(EnumTipoComanda::comandaImpressa)->isChecked());
    QVERIFY(pagina.enviarAtendimento()->isEnabled());
    QVERIFY(pagina.editorItens()->isVisible());
    QVERIFY(!pagina.nota()->isVisible());
    QCOMPARE(textosDaLista(pagina.listaItens()), store->itensComanda());

    // Switched off first, so that finding it on after the reusable type is chosen proves that the
    // choice did it.
    QTest::mouseClick(pagina.enviarAtendimento(), Qt::LeftButton);
    QCOMPARE(store->enviarAtendimento(), false);
    QCOMPARE(pagina.enviarAtendimento()->caixa()->isChecked(), false);

    QTest::mouseClick(pagina.opcao(EnumTipoComanda::comandaReutilizavel), Qt::LeftButton);
    QCOMPARE(store->tipo(), std::optional<EnumTipoComanda>(EnumTipoComanda::comandaReutilizavel));
    QCOMPARE(store->enviarAtendimento(), true);
    QVERIFY(pagina.enviarAtendimento()->caixa()->isChecked());
    QVERIFY(!pagina.enviarAtendimento()->isEnabled());
    QVERIFY(pagina.nota()->isVisible());
    QCOMPARE(pagina.nota()->text(),
             QStringLiteral("Atendimentos com \"comandas reutilizáveis\" "
                            "obrigatoriamente são enviados para o sistema."));
    QVERIFY(!pagina.editorItens()->isVisible());
    // Greyed out: a tap changes nothing.
    QTest::mouseClick(pagina.enviarAtendimento(), Qt::LeftButton);
    QCOMPARE(store->enviarAtendimento(), true);
    QCOMPARE(store->itensComanda().size(), 2);

    // Printed again: sending stays on until cleared.
    QTest::mouseClick(pagina.linhaOpcao(EnumTipoComanda::comandaImpressa), Qt::LeftButton);
    QCOMPARE(store->enviarAtendimento(), true);
    QVERIFY(pagina.enviarAtendimento()->isEnabled());
    QCOMPARE(textosDaLista(pagina.listaItens()), store->itensComanda());
}

// Added by the button or Enter, as typed; an empty field adds nothing; the close button
// removes its own row.
void TstComandasServidorPage::adicionarERemoverItens() {
    auto store = std::make_shared<ComandasConfigStore>();
    store->setConfigComanda(EnumTipoComanda::comandaImpressa);
    Janela janela(new ComandasConfigPage(std::make_shared<ComandasConfigController>(), store));
    ComandasConfigPage &pagina = *janela.pagina;
    QLineEdit *campo = pagina.campoItem();

    QTest::mouseClick(pagina.botaoAdicionar(), Qt::LeftButton);
    QTest::keyClick(campo, Qt::Key_Return);
    QCOMPARE(store->itensComanda(), QStringList());

    QTest::keyClicks(campo, QStringLiteral("Mesa 1"));
    QTest::mouseClick(pagina.botaoAdicionar(), Qt::LeftButton);
    // The field must empty itself after each addition, or the next text typed would be joined to
    // `Mesa 1`.
    QCOMPARE(campo->text(), QString());
    // Spaces alone count as an item and the ones around a text are kept: nothing is trimmed. The
    // keypad's Enter is another key code than Return, so both are pressed.
    QTest::keyClicks(campo, QStringLiteral("   "));
    QTest::keyClick(campo, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(campo, QStringLiteral(" Volte sempre "));
    QTest::keyClick(campo, Qt::Key_Return);
    const QStringList esperados{QStringLiteral("Mesa 1"), QStringLiteral("   "),
                                QStringLiteral(" Volte sempre ")};
    QCOMPARE(store->itensComanda(), esperados);
    QTRY_COMPARE(textosDaLista(pagina.listaItens()), esperados);

    // The middle row is removed, so that dropping the first or the last by mistake would leave a
    // different list.
    auto *remover =
        pagina.listaItens()->linhas().at(1)->findChild<QToolButton *>(QStringLiteral("remover"));
    QTest::mouseClick(remover, Qt::LeftButton);
    QCOMPARE(store->itensComanda(),
             (QStringList{QStringLiteral("Mesa 1"), QStringLiteral(" Volte sempre ")}));
    QTRY_COMPARE(pagina.listaItens()->linhas().size(), 2);
}

void TstComandasServidorPage::arrastarItens_data() {
    QTest::addColumn<int>("de");
    QTest::addColumn<int>("para");
    QTest::addColumn<QString>("ordem");
    // `para` counts the gaps between rows before anything moves, from 0 to 3 for three rows.
    // Moving row 0 to gap 3 takes `a` out, which shifts the gap to index 2, and gives `bca`.
    QTest::newRow("primeiro abaixo do terceiro") << 0 << 3 << "bca";
    QTest::newRow("terceiro acima do primeiro") << 2 << 0 << "cab";
    QTest::newRow("primeiro abaixo do segundo") << 0 << 2 << "bac";
    // Row 1 lies between gaps 1 and 2, so both leave the order as it was.
    QTest::newRow("segundo no seu lugar") << 1 << 1 << "abc";
    QTest::newRow("segundo logo abaixo de si") << 1 << 2 << "abc";
}

void TstComandasServidorPage::arrastarItens() {
    QFETCH(int, de);
    QFETCH(int, para);
    QFETCH(QString, ordem);
    auto store = std::make_shared<ComandasConfigStore>();
    // The items editor is hidden for the reusable type, so the printed one is needed to have rows
    // on screen to drag.
    store->setConfigComanda(EnumTipoComanda::comandaImpressa);
    store->setItensComanda({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Janela janela(new ComandasConfigPage(std::make_shared<ComandasConfigController>(), store));
    ListaItensComanda *lista = janela.pagina->listaItens();
    // Lets the layout settle, as `arrastar` reads the positions of the rows.
    QCoreApplication::processEvents();
    arrastar(lista, de, para);
    QCOMPARE(store->itensComanda().join(QString()), ordem);
    QTRY_COMPARE(textosDaLista(lista).join(QString()), ordem);
    // The static function gets the same indices, so the drag and the calculation must agree on how
    // gaps are counted.
    QCOMPARE(ComandasConfigController::itensMovidos(
                 {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, de, para)
                 .join(QString()),
             ordem);
}

// The fields are filled from the record when shown and write into it at once.
void TstComandasServidorPage::servidorEditaORegistro() {
    auto vinculacao = std::make_shared<VinculacaoEntity>();
    vinculacao->host = QStringLiteral("192.168.0.10");
    Janela janela(novaPaginaServidor(vinculacao));
    ServidorConfigPage &pagina = *janela.pagina;
    QCOMPARE(pagina.campoHost()->text(), QStringLiteral("192.168.0.10"));
    QCOMPARE(pagina.campoPorta()->text(), QString());
    // Showing changes nothing in the record: an absent port stays absent.
    QCOMPARE(vinculacao->porta, std::nullopt);
    // The text is compared without leaving the field or confirming, so even a port half typed has
    // to be in the record.
    QTest::keyClicks(pagina.campoPorta(), QStringLiteral("54"));
    QCOMPARE(vinculacao->porta, std::optional<QString>(QStringLiteral("54")));
    QTest::keyClick(pagina.campoHost(), Qt::Key_Backspace);
    QCOMPARE(vinculacao->host, std::optional<QString>(QStringLiteral("192.168.0.1")));
}

void TstComandasServidorPage::testarConexao_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("dialogo");
    QTest::newRow("servidor com dados") << 0 << "successDialog";
    // The server answers without company data: the page still reports success.
    QTest::newRow("servidor sem dados") << 1 << "successDialog";
    QTest::newRow("servidor fora do ar") << 2 << "errorDialog";
    QTest::newRow("loja teste") << 3 << "successDialog";
}

void TstComandasServidorPage::testarConexao() {
    QFETCH(int, caso);
    QFETCH(QString, dialogo);
    // The rows share the server, so the company data inserted by the first would still be there
    // for the second, which needs the table empty.
    m_trama->recriarEsquema();
    if (caso == 0) {
        m_trama->executar("INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante')");
    }
    const VinculacaoEntity armazenada = salvarVinculacao(
        caso == 3 ? VinculacaoAplicativoEnum::lojaTeste : VinculacaoAplicativoEnum::trama,
        m_trama->host(), m_trama->porta());
    // The page works on a copy of the stored record. In case 2 only the copy gets the closed port,
    // so the last comparison would also notice the tested values being saved.
    auto vinculacao = std::make_shared<VinculacaoEntity>(armazenada);
    if (caso == 2) {
        vinculacao->porta = portaFechadaTeste();
    }
    Janela janela(novaPaginaServidor(vinculacao));
    // Has to exist before the click to record the loading dialog, which is gone by the time the
    // result is open.
    VigiaDialogos vigia;
    QTest::mouseClick(janela.pagina->botaoTestar(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(dialogo), 15000);
    QCOMPARE(vigia.vistos.value(0), QStringLiteral("loadingDialog:Testando conexão..."));
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    const QString mensagem = texto(dialogoAberto(dialogo), QStringLiteral("mensagem"));
    if (dialogo == QStringLiteral("successDialog")) {
        QCOMPARE(mensagem, QStringLiteral("Conexão realizada com sucesso!"));
    } else {
        QVERIFY2(!mensagem.isEmpty() && !mensagem.contains(QStringLiteral("Exception")),
                 qPrintable(mensagem));
    }
    // The test stores nothing.
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(armazenada));
}

// The page closed while the server is being tested opens no dialog afterwards.
void TstComandasServidorPage::testeSemDialogoComPaginaFechada() {
    ServidorMudo mudo;
    QVERIFY(mudo.isListening());
    salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"),
                     QString::number(mudo.serverPort()));
    auto vinculacao = std::make_shared<VinculacaoEntity>(*VinculacaoService().getFirst());
    // Declared outside the block below so that it goes on watching after the page is gone.
    VigiaDialogos vigia;
    {
        Janela janela(novaPaginaServidor(vinculacao));
        QTest::mouseClick(janela.pagina->botaoTestar(), Qt::LeftButton);
        // The page may be closed only once the connection test is running; otherwise nothing would
        // be pending and the checks below would prove nothing.
        QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    }
    // Past the database's connection limit, when the test ends by itself.
    QTest::qWait((TramaDatabase::connectTimeoutSegundos + 2) * 1000);
    // The list of dialogs seen can also show one that opened and closed during the wait, which the
    // two checks below cannot.
    QCOMPARE(vigia.vistos, QStringList{QStringLiteral("loadingDialog:Testando conexão...")});
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
    QVERIFY(!dialogoAberto(QStringLiteral("successDialog")));
}

void TstComandasServidorPage::capturas_data() {
    QTest::addColumn<QString>("pagina");
    QTest::newRow("comandas_reutilizavel") << "reutilizavel";
    QTest::newRow("comandas_impressa") << "impressa";
    QTest::newRow("servidor") << "servidor";
}

void TstComandasServidorPage::capturas() {
    QFETCH(QString, pagina);
    QWidget *alvo = nullptr;
    if (pagina == QStringLiteral("servidor")) {
        auto vinculacao = std::make_shared<VinculacaoEntity>();
        vinculacao->host = QStringLiteral("192.168.0.10");
        vinculacao->porta = QStringLiteral("5432");
        alvo = novaPaginaServidor(vinculacao);
    } else {
        auto store = std::make_shared<ComandasConfigStore>();
        store->setConfigComanda(pagina == QStringLiteral("impressa")
                                    ? EnumTipoComanda::comandaImpressa
                                    : EnumTipoComanda::comandaReutilizavel);
        store->setItensComanda({QStringLiteral("Mesa: ____"), QStringLiteral("Obrigado e volte "
                                                                             "sempre!")});
        alvo = new ComandasConfigPage(std::make_shared<ComandasConfigController>(), store);
    }
    Janela janela(alvo);
    QCoreApplication::processEvents();
    // The row's tag names the capture, so each row needs a tag of its own.
    QVERIFY(salvarCaptura(alvo, QString::fromLatin1(QTest::currentDataTag())));
}

QTEST_MAIN(TstComandasServidorPage)
#include "tst_comandas_servidor_page.moc"
