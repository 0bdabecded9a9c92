/*
 * Opens the application's dialogs and form widgets in real windows and checks both what is on
 * screen and what the calling coroutine gets back. A dialog test starts a coroutine through
 * acompanhar, which records its end and its error in an Execucao, then waits for the dialog by
 * object name, clicks or types on it and checks whether the coroutine went on. Portao and short
 * sleeps keep an operation running, so that the state in between can be examined. The widget tests
 * need no coroutine: they build the widget, resize or click it, and compare geometry and values,
 * partly from data tables.
 */
#include "app/app_widget.h"
#include "core/router.h"
#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "dialogs/operacao_com_dialogos.h"
#include "dialogs/success_dialog.h"
#include "support/dialogos_teste.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"
#include "widgets/center_box.h"
#include "widgets/checkbox_form_field.h"
#include "widgets/info_widget.h"
#include "widgets/title_form_widget.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QFrame>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// Holds an operation until the test lets it go on.
class Portao : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A signal is not remembered: an emission before the operation awaits it would be lost and the
    // operation would hang. The tests therefore wait for the loading dialog, or for a short while,
    // before they emit it.
    void abrir();
};

// What a caller of the progress dialog saw.
struct VistoPeloChamador {
    // The starting values are the failing ones: false here and true in dialogoAoContinuar. A
    // coroutine that ends before reaching a measurement thus fails the test instead of passing by
    // default.
    bool dialogoNaOperacao = false;
    QString mensagemNaOperacao;
    QString mensagemAtualizada;
    bool dialogoAoContinuar = true;
    std::optional<int> resultado;
    QString erro;
};

// Measures from inside the operation and again right after it, where the test itself could not
// look in time. The results go out through visto, which has to outlive the coroutine.
QCoro::Task<> chamarComSucesso(QWidget *janela, VistoPeloChamador *visto) {
    // A coroutine lambda reaches its captures through the closure object, not through its own
    // frame. As a named local, the closure lives in this frame for as long as inProgress is
    // awaited.
    auto operacao = [visto](LoadingDialogController &controller) -> QCoro::Task<int> {
        // Gives the event loop time to bring the dialog up before it is looked for.
        co_await QCoro::sleepFor(50ms);
        QDialog *dialogo = dialogoAberto(QStringLiteral("loadingDialog"));
        visto->dialogoNaOperacao = dialogo != nullptr;
        if (dialogo) {
            visto->mensagemNaOperacao = texto(dialogo, QStringLiteral("mensagem"));
            // The label is read again with no wait in between, so setMessage has to change it at
            // once and not on a later event.
            controller.setMessage(QStringLiteral("Pesando item..."));
            visto->mensagemAtualizada = texto(dialogo, QStringLiteral("mensagem"));
        }
        co_return 42;
    };
    const int r =
        co_await LoadingDialog::inProgress(janela, QStringLiteral("Testando conexão..."), operacao);
    // Nothing is awaited between the return of inProgress and this lookup, so a dialog that closed
    // only on a later turn of the event loop would still be found here.
    visto->dialogoAoContinuar = dialogoAberto(QStringLiteral("loadingDialog")) != nullptr;
    visto->resultado = r;
}

// Covers both shapes of operation, since the task type decides how inProgress passes the outcome
// on: with a value or without one. Both throw the same message, so the test can expect the same
// outcome.
QCoro::Task<> chamarComFalha(QWidget *janela, bool comResultado, VistoPeloChamador *visto) {
    auto falhaComResultado = [visto](LoadingDialogController &) -> QCoro::Task<int> {
        co_await QCoro::sleepFor(50ms);
        visto->dialogoNaOperacao = dialogoAberto(QStringLiteral("loadingDialog")) != nullptr;
        // Thrown after a suspension, so the failure comes out of a resumed coroutine and not out
        // of the first call to the lambda.
        throw AppException(QStringLiteral("Senha inválida."));
    };
    auto falhaSemResultado = [visto](LoadingDialogController &) -> QCoro::Task<> {
        co_await QCoro::sleepFor(50ms);
        visto->dialogoNaOperacao = dialogoAberto(QStringLiteral("loadingDialog")) != nullptr;
        throw AppException(QStringLiteral("Senha inválida."));
    };
    try {
        if (comResultado) {
            visto->resultado = co_await LoadingDialog::inProgress(
                janela, QStringLiteral("Salvando configurações"), falhaComResultado);
        } else {
            co_await LoadingDialog::inProgress(janela, QStringLiteral("Salvando configurações"),
                                               falhaSemResultado);
        }
    } catch (const AppException &e) {
        // Taken first thing in the handler, to see whether the dialog was already gone when the
        // exception arrived.
        visto->dialogoAoContinuar = dialogoAberto(QStringLiteral("loadingDialog")) != nullptr;
        visto->erro = e.toString();
    }
    // C++ does not allow co_await inside a catch handler. The text is therefore kept in visto and
    // the error dialog is awaited down here; an empty text means nothing was caught.
    if (!visto->erro.isEmpty()) {
        // What the settings screens do with it.
        co_await ErrorDialog::show(janela, visto->erro);
    }
}

// Keeps the loading dialog open for as long as the test wants, then returns 7. Both janela and
// portao are plain pointers: the gate must live until it has been opened, while one test destroys
// the window earlier on purpose.
QCoro::Task<int> aguardarPortao(QWidget *janela, Portao *portao) {
    auto operacao = [portao](LoadingDialogController &) -> QCoro::Task<int> {
        co_await qCoro(portao, &Portao::abrir);
        co_return 7;
    };
    co_return co_await LoadingDialog::inProgress(
        janela, QStringLiteral("Verificando conexão com o servidor local..."), operacao);
}

// A page's work as the idiom runs it: under the loading dialog or not, held until the test lets
// it end with 7 or with a failure.
QCoro::Task<Resultado<int>> operarComDialogos(const CoroutineScope *escopo, QWidget *janela,
                                              Portao *portao, bool comCarregamento, bool falha) {
    // Shared by both branches below, so the work is identical with and without the loading dialog
    // and a difference in outcome can come only from the wrapper around it.
    auto operacao = [portao, falha](LoadingDialogController &) -> QCoro::Task<int> {
        co_await qCoro(portao, &Portao::abrir);
        if (falha) {
            throw AppException(QStringLiteral("Sem conexão."));
        }
        co_return 7;
    };
    if (comCarregamento) {
        co_return co_await executarComCarregamento(*escopo, janela,
                                                   QStringLiteral("Testando conexão..."), operacao);
    }
    // The operation expects a controller even when no loading dialog exists. This one stands in,
    // and being a local of the coroutine it outlives the operation that holds a reference to it.
    LoadingDialogController semDialogo{QString()};
    co_return co_await capturarMostrandoErro(*escopo, janela, operacao(semDialogo));
}

// The fixed 1280 x 720 gives the dialogs a known area to cover. The window is shown but not yet
// exposed on return, so a test that reads pixels has to wait for that itself. Callers declare it
// before their Acompanhamento, so unless it is reset earlier it is destroyed after the tracked
// coroutine.
std::unique_ptr<QWidget> janelaPrincipal() {
    auto janela = std::make_unique<QWidget>();
    janela->resize(1280, 720);
    janela->show();
    return janela;
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data fills the table for its
// namesake, which then runs once per row. initTestCase runs once at the start, and cleanup after
// every test function and every row.
class TstDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void errorDialogMostraAMensagemSemException_data();
    void errorDialogMostraAMensagemSemException();
    void errorDialogFechaComEscapeOuToqueFora_data();
    void errorDialogFechaComEscapeOuToqueFora();
    void barreiraEAJanelaDeBaixoEscurecida();

    void loadingDialogFechaAntesDeOChamadorContinuar();
    void loadingDialogFechaAntesDoErroChegarAoChamador_data();
    void loadingDialogFechaAntesDoErroChegarAoChamador();
    void loadingDialogRecusaEscapeEnquantoRoda();
    void loadingDialogSobreviveAJanelaFechadaDuranteAOperacao();

    void successDialogCresceEFechaSoNoOk();
    void operacaoComDialogos_data();
    void operacaoComDialogos();
    void operacaoComDialogosCanceladaNaoAbreErro();

    void centerBoxCartaoConformeLargura_data();
    void centerBoxCartaoConformeLargura();
    void centerBoxMudaAoRedimensionar();
    void centerBoxTituloEAltura();

    void checkboxFormFieldAlternaEInforma_data();
    void checkboxFormFieldAlternaEInforma();
    void checkboxFormFieldMostraAMensagemDoValidador();
    void paginaDeConfiguracaoDeExemplo();
};

// The theme goes on before any widget exists, so the sizes, fonts and colours compared later are
// measured with it in place. The cast relies on QTEST_MAIN having created a QApplication.
void TstDialogs::initTestCase() {
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

// Also runs when a check failed and left its test early. A dialog still open then would be found
// by the name lookups of the next test.
void TstDialogs::cleanup() {
    fecharDialogosRestantes();
}

// Pairs the text handed to the dialog with the text it has to show, covering removal of the prefix
// and of blanks at both ends.
void TstDialogs::errorDialogMostraAMensagemSemException_data() {
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("exibida");
    QTest::newRow("texto de uma falha")
        << AppException(QStringLiteral("Senha inválida.")).toString()
        << QStringLiteral("Senha inválida.");
    // The double space in the expected text is intended. Taking "Exception:" out at both places
    // leaves " Falha  na rede  ", and trimming then touches the ends but not the middle.
    QTest::newRow("várias ocorrências") << QStringLiteral("Exception: Falha Exception: na rede  ")
                                        << QStringLiteral("Falha  na rede");
    QTest::newRow("sem prefixo, com brancos")
        << QStringLiteral("  Sem conexão.\n") << QStringLiteral("Sem conexão.");
    // The line break inside the message has to survive; blanks and breaks are dropped at the ends
    // alone.
    QTest::newRow("duas linhas")
        << QStringLiteral("Exception: Erro ao conectar ao servidor.\nVerifique o IP.")
        << QStringLiteral("Erro ao conectar ao servidor.\nVerifique o IP.");
}

void TstDialogs::errorDialogMostraAMensagemSemException() {
    QFETCH(QString, mensagem);
    QFETCH(QString, exibida);
    auto janela = janelaPrincipal();
    Execucao execucao;
    Acompanhamento tarefa(execucao,
                          acompanhar(ErrorDialog::show(janela.get(), mensagem), &execucao));

    // Spins the event loop until the dialog appears, so the test does not depend on whether show
    // opens it at once or on a later event.
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("errorDialog"));
    QVERIFY(dialogo->isModal());
    QCOMPARE(texto(dialogo, QStringLiteral("titulo")), QStringLiteral("Atenção"));
    QCOMPARE(texto(dialogo, QStringLiteral("mensagem")), exibida);
    QCOMPARE(botoes(dialogo).size(), 1);
    QPushButton *fechar = botao(dialogo, QStringLiteral("FECHAR"));
    QVERIFY(fechar);
    QVERIFY(fechar->isFlat());
    // One row is enough for the picture, and the other rows would save under the same name.
    if (QTest::currentDataTag() == QByteArray("texto de uma falha")) {
        QVERIFY(salvarCaptura(dialogo, QStringLiteral("error_dialog")));
    }

    // A coroutine that did not really wait for the user would have finished within these 50 ms.
    QTest::qWait(50);
    QVERIFY(!execucao.terminou);
    QTest::mouseClick(fechar, Qt::LeftButton);
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!execucao.erro);
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
}

// Without a compositor a translucent window is black where it is "transparent": the dialog
// paints the window beneath itself, dimmed, opaque, and follows it while open; a second dialog
// stands on the first one with its own barrier.
void TstDialogs::barreiraEAJanelaDeBaixoEscurecida() {
    auto janela = janelaPrincipal();
    // Makes the plain window paint its palette colour, so that a known colour lies beneath the
    // barrier.
    janela->setAutoFillBackground(true);
    const auto pintar = [&janela](const QColor &cor) {
        QPalette paleta = janela->palette();
        paleta.setColor(QPalette::Window, cor);
        janela->setPalette(paleta);
    };
    pintar(QColor(0, 200, 0));
    // The dialog paints a copy of this window, so the window has to be on screen before its colour
    // can be expected there.
    QVERIFY(QTest::qWaitForWindowExposed(janela.get()));
    // The barrier's black at 138/255 over the colour beneath.
    const auto escurecida = [](const QColor &cor) {
        // A channel keeps 117/255 of its value: 200 becomes 91.76, rounded to 92, and 0 stays 0.
        const auto canal = [](int c) { return qRound(c * (255 - 138) / 255.0); };
        return QColor(canal(cor.red()), canal(cor.green()), canal(cor.blue()));
    };
    const auto corNaBarreira = [](QWidget *dialogo) {
        // Renders the dialog alone, without the screen. The pixel at (5, 5) lies near the corner,
        // on the barrier and not on the card.
        const QImage imagem = dialogo->grab().toImage();
        return QColor(imagem.pixel(5, 5));
    };
    const auto proxima = [](const QColor &a, const QColor &b) {
        // Painting may round differently from the formula above, more so after two layers, hence
        // the two steps allowed per channel.
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
               qAbs(a.blue() - b.blue()) <= 2 && a.alpha() == 255;
    };

    Execucao primeira;
    Acompanhamento tarefa1(
        primeira, acompanhar(ErrorDialog::show(janela.get(), QStringLiteral("Um")), &primeira));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("errorDialog"));
    QVERIFY(!dialogo->testAttribute(Qt::WA_TranslucentBackground));
    // The barrier has to cover the window exactly, which also makes a point in the dialog the same
    // point in the window.
    QCOMPARE(dialogo->geometry(), janela->geometry());
    QVERIFY2(proxima(corNaBarreira(dialogo), escurecida(QColor(0, 200, 0))),
             qPrintable(corNaBarreira(dialogo).name(QColor::HexArgb)));

    // The page beneath changes while the dialog is open.
    pintar(QColor(200, 0, 0));
    // The dialog learns of the new colour through later events, so the comparison is repeated
    // until it holds or times out.
    QTRY_VERIFY2(proxima(corNaBarreira(dialogo), escurecida(QColor(200, 0, 0))),
                 qPrintable(corNaBarreira(dialogo).name(QColor::HexArgb)));

    // A second dialog over the same window: the first one, dimmed once more, is beneath it.
    Execucao segunda;
    Acompanhamento tarefa2(segunda, acompanhar(LoadingDialog::inProgress(
                                                   janela.get(), QStringLiteral("Aguarde"),
                                                   [](LoadingDialogController &) -> QCoro::Task<> {
                                                       // Long enough for the second dialog to be found,
                                                       // compared and captured while it is still open;
                                                       // afterwards it closes by itself.
                                                       co_await QCoro::sleepFor(400ms);
                                                   }),
                                               &segunda));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    QDialog *carregando = dialogoAberto(QStringLiteral("loadingDialog"));
    // The dimming applies twice: 200 becomes 92 under the first barrier and 42 under the second. A
    // second dialog that copied the bare window instead of the first dialog would show 92.
    QVERIFY2(proxima(corNaBarreira(carregando), escurecida(escurecida(QColor(200, 0, 0)))),
             qPrintable(corNaBarreira(carregando).name(QColor::HexArgb)));
    QVERIFY(salvarCaptura(carregando, QStringLiteral("dialogo_sobre_dialogo")));
    QTRY_VERIFY(segunda.terminou);
    // The pointer from the start is still good here, because the error dialog stayed open beneath
    // the loading one the whole time.
    QTest::mouseClick(botao(dialogo, QStringLiteral("FECHAR")), Qt::LeftButton);
    QTRY_VERIFY(primeira.terminou);
}

void TstDialogs::errorDialogFechaComEscapeOuToqueFora_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape") << true;
    QTest::newRow("toque fora") << false;
}

// Both ways of dismissing have to end the awaiting coroutine just as the button does, or the
// caller would wait forever.
void TstDialogs::errorDialogFechaComEscapeOuToqueFora() {
    QFETCH(bool, escape);
    auto janela = janelaPrincipal();
    Execucao execucao;
    Acompanhamento tarefa(
        execucao, acompanhar(ErrorDialog::show(janela.get(), QStringLiteral("x")), &execucao));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("errorDialog"));
    // The tap coordinates below are relative to the dialog, so its size has to be known first.
    QCOMPARE(dialogo->geometry(), janela->geometry());

    // A tap on the card itself is no tap outside.
    auto *cartao = dialogo->findChild<QFrame *>(QStringLiteral("cartao"));
    clicar(dialogo, cartao->geometry().topLeft() + QPoint(4, 4));
    QTest::qWait(50);
    QVERIFY(!execucao.terminou);

    if (escape) {
        teclar(dialogo, Qt::Key_Escape);
    } else {
        // Close to the dialog's corner, hence on the barrier and clear of the card.
        clicar(dialogo, QPoint(5, 5));
    }
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
}

void TstDialogs::loadingDialogFechaAntesDeOChamadorContinuar() {
    auto janela = janelaPrincipal();
    VistoPeloChamador visto;
    Execucao execucao;
    Acompanhamento tarefa(execucao, acompanhar(chamarComSucesso(janela.get(), &visto), &execucao));
    // The measurements in visto are complete only once the coroutine has ended, so none of them is
    // read before this.
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!execucao.erro);

    QVERIFY(visto.dialogoNaOperacao);
    QCOMPARE(visto.mensagemNaOperacao, QStringLiteral("Testando conexão..."));
    QCOMPARE(visto.mensagemAtualizada, QStringLiteral("Pesando item..."));
    QVERIFY(!visto.dialogoAoContinuar);
    // Compared as an optional, so a result that was never stored fails the check instead of being
    // dereferenced.
    QCOMPARE(visto.resultado, std::optional<int>(42));
}

void TstDialogs::loadingDialogFechaAntesDoErroChegarAoChamador_data() {
    QTest::addColumn<bool>("comResultado");
    QTest::newRow("operação com resultado") << true;
    QTest::newRow("operação sem resultado") << false;
}

void TstDialogs::loadingDialogFechaAntesDoErroChegarAoChamador() {
    QFETCH(bool, comResultado);
    auto janela = janelaPrincipal();
    VistoPeloChamador visto;
    Execucao execucao;
    Acompanhamento tarefa(
        execucao, acompanhar(chamarComFalha(janela.get(), comResultado, &visto), &execucao));

    // chamarComFalha opens this dialog after its catch block, so once it is visible the
    // measurements are already stored and the coroutine is held at a known point.
    QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
    QVERIFY(visto.dialogoNaOperacao);
    QVERIFY(!visto.dialogoAoContinuar);
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    // The exception leaves the co_await before the assignment, so the result stays empty. In the
    // row without a result nothing assigns it at all.
    QVERIFY(!visto.resultado);
    QDialog *erro = dialogoAberto(QStringLiteral("errorDialog"));
    QCOMPARE(texto(erro, QStringLiteral("mensagem")), QStringLiteral("Senha inválida."));

    QTest::mouseClick(botao(erro, QStringLiteral("FECHAR")), Qt::LeftButton);
    QTRY_VERIFY(execucao.terminou);
    // The exception was handled inside chamarComFalha and must not reach the tracker as well.
    QVERIFY(!execucao.erro);
}

namespace {

// Two plain pages, one above the other.
class DuasPaginas : public Module {
public:
    // The pages can be empty because the test looks at the depth of the page stack and not at
    // their content.
    std::vector<Route> routes() const override {
        const PageMaker vazia = [](Injector &, const std::any &) { return new QWidget; };
        return {Route::page(QStringLiteral("/"), vazia),
                Route::page(QStringLiteral("/segunda"), vazia)};
    }
};

} // namespace

// Uses the full application widget with two stacked pages, so that an Escape slipping past the
// dialog would have a page to go back from. The depth has to stay 2 during and after the
// operation.
void TstDialogs::loadingDialogRecusaEscapeEnquantoRoda() {
    AppWidget janela(std::make_unique<DuasPaginas>());
    AsyncGuard::iniciarSemAguardar(janela.router().navegar(QStringLiteral("/")));
    AsyncGuard::iniciarSemAguardar(janela.router().empilhar(QStringLiteral("/segunda")));
    // Checked without running the event loop, so both navigations must have reached the stack by
    // the time the calls returned.
    QCOMPARE(janela.router().tamanhoPilha(), 2);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    Portao portao;
    Execucao execucao;
    std::optional<int> resultado;
    Acompanhamento tarefa(execucao,
                          acompanhar(aguardarPortao(&janela, &portao), &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("loadingDialog"));
    QVERIFY(salvarCaptura(dialogo, QStringLiteral("loading_dialog")));

    teclar(dialogo, Qt::Key_Escape);
    clicar(dialogo, QPoint(5, 5));
    // QWidget::close returns false when the close event was refused. This covers requests that
    // come from neither key nor mouse, such as the window system's.
    QVERIFY(!dialogo->close());
    QTest::qWait(100);
    // Comparing the pointer shows that it is the same dialog, not one that closed and was opened
    // again.
    QCOMPARE(dialogoAberto(QStringLiteral("loadingDialog")), dialogo);
    QCOMPARE(janela.router().tamanhoPilha(), 2);
    QVERIFY(!execucao.terminou);

    Q_EMIT portao.abrir();
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!execucao.erro);
    QCOMPARE(resultado, std::optional<int>(7));
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    QCOMPARE(janela.router().tamanhoPilha(), 2);
}

// The window is destroyed while the operation is suspended, and its dialog with it. When the gate
// opens, inProgress resumes with no dialog left and still has to deliver the 7.
void TstDialogs::loadingDialogSobreviveAJanelaFechadaDuranteAOperacao() {
    auto janela = janelaPrincipal();
    Portao portao;
    Execucao execucao;
    std::optional<int> resultado;
    Acompanhamento tarefa(execucao,
                          acompanhar(aguardarPortao(janela.get(), &portao), &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    janela.reset(); // takes the dialog with it

    // The gate is a local of the test and no child of the window, so it is still there to be
    // emitted from.
    Q_EMIT portao.abrir();
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!execucao.erro);
    QCOMPARE(resultado, std::optional<int>(7));
}

// The four combinations of wrapper and outcome.
void TstDialogs::operacaoComDialogos_data() {
    QTest::addColumn<bool>("comCarregamento");
    QTest::addColumn<bool>("falha");
    QTest::newRow("carregamento, sucesso") << true << false;
    QTest::newRow("carregamento, falha") << true << true;
    QTest::newRow("sem carregamento, sucesso") << false << false;
    QTest::newRow("sem carregamento, falha") << false << true;
}

// A success comes back without any dialog left; a failure is shown in the error dialog, and the
// caller goes on only once it is closed, with the failure in hand.
void TstDialogs::operacaoComDialogos() {
    QFETCH(bool, comCarregamento);
    QFETCH(bool, falha);
    auto janela = janelaPrincipal();
    CoroutineScope escopo;
    Portao portao;
    Execucao execucao;
    std::optional<Resultado<int>> resultado;
    Acompanhamento tarefa(execucao, acompanhar(operarComDialogos(&escopo, janela.get(), &portao,
                                                                 comCarregamento, falha),
                                               &execucao, &resultado));
    if (comCarregamento) {
        QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    } else {
        // With no dialog to wait for, a fixed pause stands in: it gives an unwanted dialog the
        // chance to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    }
    QVERIFY(!execucao.terminou);

    Q_EMIT portao.abrir();
    if (falha) {
        QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
        QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
        QDialog *erro = dialogoAberto(QStringLiteral("errorDialog"));
        QCOMPARE(texto(erro, QStringLiteral("mensagem")), QStringLiteral("Sem conexão."));
        // The error dialog is open and the caller has to stay suspended behind it, so nothing may
        // finish during this pause.
        QTest::qWait(50);
        QVERIFY(!execucao.terminou);
        QTest::mouseClick(botao(erro, QStringLiteral("FECHAR")), Qt::LeftButton);
    }
    QTRY_VERIFY(execucao.terminou);
    // Has to hold for the failing rows too: the failure reaches the caller as a Resultado, not as
    // an exception.
    QVERIFY2(!execucao.erro, qPrintable(execucao.mensagemErro()));
    QVERIFY(resultado);
    QCOMPARE(resultado->ok(), !falha);
    if (falha) {
        QCOMPARE(resultado->mensagem(), QStringLiteral("Sem conexão."));
    } else {
        // The first star opens the optional, the second the Resultado inside it.
        QCOMPARE(**resultado, 7);
    }
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
}

// The page went while its work ran: the failure that comes after is not shown, and the caller
// ends as cancelled.
void TstDialogs::operacaoComDialogosCanceladaNaoAbreErro() {
    auto janela = janelaPrincipal();
    CoroutineScope escopo;
    Portao portao;
    Execucao execucao;
    std::optional<Resultado<int>> resultado;
    Acompanhamento tarefa(execucao,
                          acompanhar(operarComDialogos(&escopo, janela.get(), &portao, true, true),
                                     &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
    // The order matters: the scope is cancelled while the operation is still held, so the failure
    // released by the next line meets a scope that is already cancelled.
    escopo.cancel();
    Q_EMIT portao.abrir();
    QTRY_VERIFY(execucao.terminou);
    // Cancellation leaves the coroutine as an exception, so not even a failed Resultado is stored;
    // the exception is found in execucao.erro.
    QVERIFY(!resultado);
    QVERIFY_THROWS_EXCEPTION(TarefaCancelada, std::rethrow_exception(execucao.erro));
    QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
}

void TstDialogs::successDialogCresceEFechaSoNoOk() {
    auto janela = janelaPrincipal();
    Execucao execucao;
    Acompanhamento tarefa(
        execucao, acompanhar(SuccessDialog::show(janela.get(),
                                                 QStringLiteral("Conexão realizada com sucesso!")),
                             &execucao));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("successDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("successDialog"));
    auto *icone = dialogo->findChild<IconeSucesso *>();
    QVERIFY(icone);
    QCOMPARE(texto(dialogo, QStringLiteral("mensagem")),
             QStringLiteral("Conexão realizada com sucesso!"));
    QCOMPARE(botoes(dialogo).size(), 1);
    // Still growing shortly after opening, full size after a second, and still open.
    QTRY_VERIFY(icone->escala() > 0);
    // Read right after the scale first leaves 0, so the animation is caught on its way and not at
    // its end.
    QVERIFY(icone->escala() != 1.0);
    // Tied to the animation's own duration, so a change there moves the wait along; the extra 200
    // ms cover late timers.
    QTest::qWait(IconeSucesso::duracaoMs + 200);
    QCOMPARE(icone->escala(), 1.0);
    QVERIFY(dialogoAberto(QStringLiteral("successDialog")));
    QVERIFY(!execucao.terminou);
    QVERIFY(salvarCaptura(dialogo, QStringLiteral("success_dialog")));

    QTest::mouseClick(botao(dialogo, QStringLiteral("OK")), Qt::LeftButton);
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!dialogoAberto(QStringLiteral("successDialog")));
}

void TstDialogs::centerBoxCartaoConformeLargura_data() {
    QTest::addColumn<BoxBehavior>("comportamento");
    QTest::addColumn<int>("larguraJanela");
    QTest::addColumn<bool>("cartao");
    QTest::addColumn<int>("larguraCaixa");
    QTest::addColumn<int>("xCaixa");
    QTest::addColumn<int>("xConteudo");
    // Box width 800, margin 16, padding 24.
    QTest::newRow("dinâmico, janela larga")
        << BoxBehavior::cardDinamico << 1280 << true << 800 << 240 << 24;
    // The boundary case: a window exactly as wide as the box is not yet wide enough for a card, so
    // margin and padding drop to 0.
    QTest::newRow("dinâmico, janela igual à caixa")
        << BoxBehavior::cardDinamico << 800 << false << 800 << 0 << 0;
    QTest::newRow("dinâmico, janela estreita")
        << BoxBehavior::cardDinamico << 600 << false << 600 << 0 << 0;
    QTest::newRow("cartão, janela larga") << BoxBehavior::card << 1280 << true << 800 << 240 << 24;
    // The fixed card keeps its margins when space is short: 600 - 2 * 16 = 568 wide, starting at
    // 16.
    QTest::newRow("cartão, janela estreita") << BoxBehavior::card << 600 << true << 568 << 16 << 24;
}

void TstDialogs::centerBoxCartaoConformeLargura() {
    QFETCH(BoxBehavior, comportamento);
    QFETCH(int, larguraJanela);
    QFETCH(bool, cartao);
    QFETCH(int, larguraCaixa);
    QFETCH(int, xCaixa);
    QFETCH(int, xConteudo);

    // Created without a parent; the box takes it in, as the parentWidget check below confirms, so
    // the test does not delete it.
    auto *conteudo = new QLabel(QStringLiteral("conteúdo"));
    CenterBox caixa(conteudo, {QString(), 800, comportamento, QMargins(16, 16, 16, 16),
                               QMargins(24, 24, 24, 24), false});
    caixa.resize(larguraJanela, 720);
    caixa.show();
    QVERIFY(QTest::qWaitForWindowExposed(&caixa));
    // Lets pending layout events run, so that the geometry read next is the final one.
    QCoreApplication::processEvents();

    QCOMPARE(caixa.isCard(), cartao);
    QCOMPARE(caixa.caixa()->width(), larguraCaixa);
    QCOMPARE(caixa.caixa()->x(), xCaixa);
    QCOMPARE(conteudo->parentWidget(), caixa.caixa());
    QCOMPARE(conteudo->x(), xConteudo);
    // The card is white; the bare column shows the page behind it.
    const QImage imagem = caixa.grab().toImage();
    // Four pixels in from the corner lie within the card's padding of 24, so the label's text
    // cannot be hit by accident.
    const QPoint dentro = caixa.caixa()->geometry().bottomRight() - QPoint(4, 4);
    QCOMPARE(imagem.pixelColor(dentro) == QColor(Qt::white), cartao);
}

// Crosses the threshold in both directions, to show that the mode is chosen anew on each resize
// and not just at construction.
void TstDialogs::centerBoxMudaAoRedimensionar() {
    auto *conteudo = new QLabel(QStringLiteral("conteúdo"));
    CenterBox caixa(conteudo, {QStringLiteral("Balança"), 1000, BoxBehavior::cardDinamico,
                               QMargins(16, 16, 16, 16), QMargins(24, 24, 24, 24), false});
    caixa.resize(1280, 720);
    caixa.show();
    QVERIFY(QTest::qWaitForWindowExposed(&caixa));
    QVERIFY(caixa.isCard());
    caixa.resize(900, 720);
    QTRY_VERIFY(!caixa.isCard());
    // At 900 the window is narrower than the 1000 of the box, so the bare column takes the full
    // width.
    QTRY_COMPARE(caixa.caixa()->width(), 900);
    caixa.resize(1100, 720);
    QTRY_VERIFY(caixa.isCard());
    // Back above the threshold, 1100 less the two margins leaves 1068, so the full 1000 fits
    // again.
    QTRY_COMPARE(caixa.caixa()->width(), 1000);
}

void TstDialogs::centerBoxTituloEAltura() {
    QWidget janela;
    auto *layout = new QVBoxLayout(&janela);
    // Without layout margins the CenterBox receives the whole 1280 x 720, which the height
    // computed below depends on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *comTitulo = new CenterBox(new QLabel(QStringLiteral("a")),
                                    {QStringLiteral("Comandas"), 1000, BoxBehavior::card,
                                     QMargins(16, 20, 16, 10), QMargins(24, 24, 24, 24), true});
    layout->addWidget(comTitulo);
    janela.resize(1280, 720);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    QCoreApplication::processEvents();
    QVERIFY(comTitulo->titulo()->isVisible());
    QCOMPARE(comTitulo->titulo()->text(), QStringLiteral("Comandas"));
    QCOMPARE(comTitulo->titulo()->font().weight(), QFont::Medium);
    // Screen height minus the top bar and the vertical margin.
    QCOMPARE(comTitulo->caixa()->minimumHeight(), 720 - 56 - 30);
    // 720 - 56 - 30 = 634, where 30 is the top margin of 20 plus the bottom one of 10. It follows
    // from the last setting, true here; the second box has false and a minimum height of 0.
    QCOMPARE(comTitulo->caixa()->height(), 720 - 56 - 30);

    CenterBox semTitulo(new QLabel(QStringLiteral("b")),
                        {QString(), 800, BoxBehavior::cardDinamico, {}, {}, false});
    semTitulo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&semTitulo));
    // An empty title has to hide the label, not just leave it blank.
    QVERIFY(!semTitulo.titulo()->isVisible());
    QCOMPARE(semTitulo.caixa()->minimumHeight(), 0);
}

// naCaixa picks where the tap lands, on the checkbox or on the rest of the row; esperado is the
// value after the first tap.
void TstDialogs::checkboxFormFieldAlternaEInforma_data() {
    QTest::addColumn<std::optional<bool>>("inicial");
    QTest::addColumn<bool>("naCaixa");
    QTest::addColumn<bool>("esperado");
    QTest::newRow("marcado, na caixa") << std::optional<bool>(true) << true << false;
    QTest::newRow("desmarcado, na caixa") << std::optional<bool>(false) << true << true;
    // A missing value is drawn unchecked, yet the first tap gives false and the second true: the
    // tap inverts it as if it had been true.
    QTest::newRow("sem valor, na caixa") << std::optional<bool>() << true << false;
    QTest::newRow("marcado, na linha") << std::optional<bool>(true) << false << false;
    QTest::newRow("desmarcado, na linha") << std::optional<bool>(false) << false << true;
    QTest::newRow("sem valor, na linha") << std::optional<bool>() << false << false;
}

void TstDialogs::checkboxFormFieldAlternaEInforma() {
    QFETCH(std::optional<bool>, inicial);
    QFETCH(bool, naCaixa);
    QFETCH(bool, esperado);
    // Declared before the field, whose callback refers to it, so the list outlives the field.
    QList<bool> informados;
    CheckboxFormField campo(inicial, [&](bool v) { informados.append(v); });
    QSignalSpy sinal(&campo, &CheckboxFormField::valueChanged);
    campo.resize(600, 60);
    campo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&campo));
    QCOMPARE(campo.caixa()->isChecked(), inicial.value_or(false));
    QCOMPARE(campo.findChild<QLabel *>(QStringLiteral("titulo"))->text(),
             QStringLiteral("Balança configurada para leitura contínua."));

    const auto tocar = [&] {
        if (naCaixa) {
            QTest::mouseClick(campo.caixa(), Qt::LeftButton);
        } else {
            // At a width of 600 this is (560, 30): halfway down the row and far to the right, away
            // from the checkbox.
            QTest::mouseClick(&campo, Qt::LeftButton, {}, QPoint(campo.width() - 40, 30));
        }
    };
    tocar();
    QCOMPARE(campo.value(), std::optional<bool>(esperado));
    QCOMPARE(campo.caixa()->isChecked(), esperado);
    // Exactly one report per tap. A click on the checkbox that also counted as a click on the row
    // would toggle twice and show up here as two entries.
    QCOMPARE(informados, QList<bool>{esperado});
    QCOMPARE(sinal.size(), 1);
    tocar();
    QCOMPARE(campo.value(), std::optional<bool>(!esperado));
    QCOMPARE(campo.caixa()->isChecked(), !esperado);
    QCOMPARE(informados, (QList<bool>{esperado, !esperado}));
    QVERIFY(!campo.errorText());
}

void TstDialogs::checkboxFormFieldMostraAMensagemDoValidador() {
    const auto validador = [](std::optional<bool> v) -> std::optional<QString> {
        // Here the ticked state is the invalid one, so one tap from the initial false brings the
        // message up and the next takes it away. An empty value does not equal true and passes.
        if (v == std::optional<bool>(true)) {
            return QStringLiteral("Confirme a leitura contínua da balança.");
        }
        return std::nullopt;
    };
    // The empty callback has to be accepted: the taps below change the value with nobody to
    // inform.
    CheckboxFormField campo(false, {}, validador);
    campo.resize(600, 60);
    campo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&campo));
    auto *subtitulo = campo.findChild<QLabel *>(QStringLiteral("subtitulo"));
    // isVisible is true only if the parents are visible too, so the field has to be on screen for
    // these checks to mean anything.
    QVERIFY(!subtitulo->isVisible());

    QTest::mouseClick(campo.caixa(), Qt::LeftButton);
    QCOMPARE(campo.errorText(),
             std::optional<QString>(QStringLiteral("Confirme a leitura contínua da balança.")));
    QVERIFY(subtitulo->isVisible());
    QCOMPARE(subtitulo->text(), QStringLiteral("Confirme a leitura contínua da balança."));

    QTest::mouseClick(campo.caixa(), Qt::LeftButton);
    // A tap validates again, so a corrected value clears both the error text and the line that
    // shows it.
    QVERIFY(!campo.errorText());
    QVERIFY(!subtitulo->isVisible());
}

// Puts the form widgets together as one page, to check that they work inside a CenterBox and to
// keep a picture of the result.
void TstDialogs::paginaDeConfiguracaoDeExemplo() {
    auto *coluna = new QWidget;
    auto *layout = new QVBoxLayout(coluna);
    layout->addWidget(new TitleFormWidget(QStringLiteral("Modelo da balança")));
    const QString nota = QStringLiteral("Atendimentos com \"comandas reutilizáveis\" "
                                        "obrigatoriamente são enviados para o sistema.");
    auto *info = new InfoWidget(nota);
    layout->addWidget(info);
    layout->addWidget(new CheckboxFormField(true, {}));
    CenterBox pagina(coluna, {QStringLiteral("Balança"), 1000, BoxBehavior::cardDinamico,
                              QMargins(16, 16, 16, 16), QMargins(24, 24, 24, 24), false});
    // The page is a top-level window here and fills its own background, so the capture shows the
    // page colour around the card.
    pagina.setAutoFillBackground(true);
    pagina.resize(1280, 720);
    pagina.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pagina));
    // The quotation marks inside the note have to come back unchanged.
    QCOMPARE(info->text(), nota);
    QCOMPARE(info->findChild<QLabel *>(QStringLiteral("texto"))->font().pointSize(), 13);
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("pagina_configuracao")));
}

// Supplies main with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
