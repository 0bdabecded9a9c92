/*
 * Drives the main window with real key events and checks full screen, going back with Escape,
 * kiosk mode, toasts and the handling of exceptions thrown in event handlers. Most tests build an
 * AppWidget on RaizTeste, a small module whose pages are pushed through the router, and then send
 * keys to the native window. The full-screen flag, the current toast, the kiosk setting and the
 * AsyncGuard handler outlive a single window, so tests bring them to a known state first and put
 * back what they change. Window state and navigation settle asynchronously, hence the retrying
 * checks.
 */
#include "app/app_module.h"
#include "app/app_widget.h"
#include "app/startup.h"
#include "core/app_controller.h"
#include "core/router.h"
#include "dialogs/error_dialog.h"
#include "plugins/plugin_manager.h"
#include "support/coro_test.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"
#include "widgets/toast.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QWindow>
#include <QtTest>

namespace {

// A page that can refuse to be left and counts how often it was asked, so a test can tell a
// refused Escape from one that never reached the page.
class PaginaQueRecusa : public QWidget, public IPaginaRota {
public:
    bool recusar = true;
    int perguntas = 0;
    QCoro::Task<bool> podeSair() override {
        ++perguntas;
        co_return !recusar;
    }
};

// Throws from inside event delivery, for QEvent::User only; other events keep their normal
// handling.
class Explosivo : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User) {
            throw AppException(QStringLiteral("Falha no evento"));
        }
        return QObject::event(e);
    }
};

// A root of three pages: "/" and two to push above it, one of which may refuse to be left.
class RaizTeste : public Module {
public:
    std::vector<Route> routes() const override {
        return {Route::page(QStringLiteral("/"),
                            [](Injector &, const std::any &) { return new QWidget; }),
                Route::page(QStringLiteral("/segunda"),
                            [](Injector &, const std::any &) {
                                auto *pagina = new QWidget;
                                auto *campo = new QLineEdit(pagina);
                                // The name by which escapeVoltaQuandoPode finds the field to give
                                // it the focus.
                                campo->setObjectName(QStringLiteral("campo"));
                                return pagina;
                            }),
                Route::page(QStringLiteral("/recusa"),
                            [](Injector &, const std::any &) { return new PaginaQueRecusa; })};
    }
};

// Starts the push without waiting for it. The tests read paginaAtual() right after this call, so
// they count on the push being complete when it returns.
void abrir(AppWidget &janela, const QString &path) {
    AsyncGuard::iniciarSemAguardar(janela.router().empilhar(path));
}

// Deletes at once, not through deleteLater(), so that a later check of Toast::atual() sees only
// toasts made after this call.
void apagarToast() {
    if (Toast::atual()) {
        delete Toast::atual();
    }
}

} // namespace

class TstShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void janelaPrincipal();
    void f11AlternaTelaCheiaEAvisaSoAoEntrar();
    void controllerEntraEmTelaCheiaAoSerCriado();
    void escapeVoltaQuandoPode();
    void f11ComDialogoAberto();
    void escapeRespeitaPaginaQueRecusa();
    void quiosqueNaoFechaNemSaiDaTelaCheia();
    void quiosqueNaoDizComoSairDaTelaCheia();
    void erroEmTratadorDeEventoNaoDerrubaOPrograma();

private:
    // Sends the key to the native window, so it takes the route of a real key press. The window
    // must have been shown before, as windowHandle() is null until the native window exists.
    // Events posted by the key are then processed before returning.
    void pressionar(AppWidget &janela, Qt::Key tecla) {
        QTest::keyClick(janela.windowHandle(), tecla);
        QCoreApplication::processEvents();
    }
};

void TstShell::janelaPrincipal() {
    AppWidget janela(std::make_unique<RaizTeste>());
    QCOMPARE(janela.windowTitle(), QStringLiteral("Quilora"));
    QCOMPARE(janela.minimumSize(), QSize(1280, 720));
    janela.show();
    QVERIFY(janela.width() > janela.height());
    QCOMPARE(Theme::familiaFonte(), QStringLiteral("Open Sans"));
    QCOMPARE(Theme::familiaFonteCondensada(), QStringLiteral("Open Sans Condensed"));
}

void TstShell::f11AlternaTelaCheiaEAvisaSoAoEntrar() {
    AppWidget janela(std::make_unique<RaizTeste>());
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    auto &fs = plugin().fullscreen();
    const bool inicial = fs.telaCheia();
    if (inicial) { // leave a state left by another test
        pressionar(janela, Qt::Key_F11);
    }
    apagarToast();

    pressionar(janela, Qt::Key_F11);
    QVERIFY(fs.telaCheia());
    // The flag changes with the key and is checked directly; the window's own state follows when
    // the window system has acted, so it is polled.
    QTRY_VERIFY(janela.isFullScreen());
    QVERIFY(Toast::atual() != nullptr);
    QCOMPARE(Toast::atual()->text(), QStringLiteral("Pressione F11 para sair da tela cheia."));
    QVERIFY(Toast::atual()->isVisible());
    // Without this the toast from entering would still be there and spoil the check after leaving.
    apagarToast();

    pressionar(janela, Qt::Key_F11);
    QVERIFY(!fs.telaCheia());
    QTRY_VERIFY(!janela.isFullScreen());
    QVERIFY2(Toast::atual() == nullptr, "no toast when leaving full screen");

    pressionar(janela, Qt::Key_F11);
    QTRY_VERIFY(janela.isFullScreen());
    QVERIFY(Toast::atual() != nullptr);

    // The toast goes away by itself.
    QPointer<Toast> toast = Toast::atual();
    // The QPointer turns null when the toast is deleted, so this waits for real destruction, with
    // 2000 ms to spare beyond its normal duration.
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), Toast::duracaoMs + 2000);
    pressionar(janela, Qt::Key_F11);
    QVERIFY(!fs.telaCheia());
}

void TstShell::controllerEntraEmTelaCheiaAoSerCriado() {
    AppWidget janela(std::make_unique<AppModule>());
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    // Full screen must be off before the controller is created, or the checks below could not show
    // that its creation turned it on.
    if (plugin().fullscreen().telaCheia()) {
        pressionar(janela, Qt::Key_F11);
    }
    apagarToast();
    // The root module's singleton, as start-up asks the registry for it.
    const std::shared_ptr<AppController> controller =
        janela.router().injector().get<AppController>();
    QCOMPARE(janela.router().injector().get<AppController>(), controller);
    QVERIFY(plugin().fullscreen().telaCheia());
    QTRY_VERIFY(janela.isFullScreen());
    QVERIFY(Toast::atual() != nullptr);
    pressionar(janela, Qt::Key_F11);
    apagarToast();
}

void TstShell::escapeVoltaQuandoPode() {
    AppWidget janela(std::make_unique<RaizTeste>());
    abrir(janela, QStringLiteral("/"));
    QWidget *primeira = janela.router().paginaAtual();
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    // Nothing beneath the only page: Escape does nothing.
    pressionar(janela, Qt::Key_Escape);
    QCOMPARE(janela.router().tamanhoPilha(), 1);
    QCOMPARE(janela.router().paginaAtual(), primeira);

    abrir(janela, QStringLiteral("/segunda"));
    // The key counts wherever the focus is.
    janela.router().paginaAtual()->findChild<QLineEdit *>(QStringLiteral("campo"))->setFocus();
    pressionar(janela, Qt::Key_Escape);
    // Leaving a page passes through the coroutine podeSair(), so the stack may shrink only after
    // the key press has returned.
    QTRY_COMPARE(janela.router().tamanhoPilha(), 1);
    QCOMPARE(janela.router().paginaAtual(), primeira);
}

// A dialog has a window of its own, which gets the keys: F11 still switches the main window's
// full screen; Escape closes the dialog and leaves the page beneath where it is.
void TstShell::f11ComDialogoAberto() {
    AppWidget janela(std::make_unique<RaizTeste>());
    abrir(janela, QStringLiteral("/"));
    abrir(janela, QStringLiteral("/segunda"));
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    auto &fs = plugin().fullscreen();
    if (fs.telaCheia()) {
        pressionar(janela, Qt::Key_F11);
    }
    QTRY_VERIFY(!janela.isFullScreen());
    apagarToast();

    bool fechado = false;
    // The pointers are passed as parameters and not captured: parameters are copied into the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone once
    // this statement ends and the dialog is still open.
    AsyncGuard::iniciarSemAguardar([](QWidget *pai, bool *fim) -> QCoro::Task<> {
        co_await ErrorDialog::show(pai, QStringLiteral("Servidor fora do ar."));
        *fim = true;
    }(janela.router().paginaAtual(), &fechado));
    QWidget *dialogo = nullptr;
    // The assignment is repeated on each try, so dialogo is set as soon as the modal dialog
    // appears.
    QTRY_VERIFY((dialogo = QApplication::activeModalWidget()) != nullptr);
    QVERIFY(dialogo->windowHandle() != janela.windowHandle());

    // Sent to the dialog's own window; pressionar() would send the key to the main window and miss
    // the case under test.
    QTest::keyClick(dialogo->windowHandle(), Qt::Key_F11);
    QVERIFY(fs.telaCheia());
    QTRY_VERIFY(janela.isFullScreen());
    QVERIFY(dialogo->isVisible());
    // The dialog follows the window it covers.
    QTRY_COMPARE(dialogo->geometry(), janela.geometry());
    QTest::keyClick(dialogo->windowHandle(), Qt::Key_F11);
    QVERIFY(!fs.telaCheia());
    QTRY_VERIFY(!janela.isFullScreen());

    QTest::keyClick(dialogo->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(fechado);
    // The next check is that nothing more happens, so a wrongly forwarded Escape gets time to act.
    // The stack must still hold "/" and "/segunda".
    QTest::qWait(100);
    QCOMPARE(janela.router().tamanhoPilha(), 2);
    apagarToast();
}

void TstShell::escapeRespeitaPaginaQueRecusa() {
    AppWidget janela(std::make_unique<RaizTeste>());
    abrir(janela, QStringLiteral("/"));
    // Given without the leading slash, and still expected to reach the "/recusa" route.
    abrir(janela, QStringLiteral("recusa"));
    auto *pagina = dynamic_cast<PaginaQueRecusa *>(janela.router().paginaAtual());
    QVERIFY(pagina);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    pressionar(janela, Qt::Key_Escape);
    // Waits until the page has been asked, so that the depth of 2 below is the result of a refusal
    // and not of a key still on its way.
    QTRY_COMPARE(pagina->perguntas, 1);
    QCOMPARE(janela.router().tamanhoPilha(), 2);

    pagina->recusar = false;
    pressionar(janela, Qt::Key_Escape);
    // Only the depth is checked from here on, since the page may be deleted once it is left.
    QTRY_COMPARE(janela.router().tamanhoPilha(), 1);
}

// As a kiosk the window refuses to close (Alt+F4 and the window manager's close end in the same
// close event) and F11 does not leave full screen; outside kiosk mode both work.
void TstShell::quiosqueNaoFechaNemSaiDaTelaCheia() {
    auto &fs = plugin().fullscreen();
    for (const bool quiosque : {true, false}) {
        // Both passes start outside kiosk mode. The variable takes effect through recarregar(), so
        // each change to it is followed by that call.
        qunsetenv("QUILORA_QUIOSQUE");
        DeploymentSettings::recarregar();
        AppWidget janela(std::make_unique<RaizTeste>());
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        // The toggle's flag is the process's: bring it to "windowed", then enter full screen.
        if (fs.telaCheia()) {
            pressionar(janela, Qt::Key_F11);
        }
        pressionar(janela, Qt::Key_F11);
        QTRY_VERIFY(janela.isFullScreen());
        if (quiosque) {
            // Kiosk mode is switched on only now, after F11 has brought the window into full
            // screen.
            qputenv("QUILORA_QUIOSQUE", "1");
            DeploymentSettings::recarregar();
        }
        pressionar(janela, Qt::Key_F11);
        // In the kiosk pass nothing may change, so there is no condition to wait for; a fixed
        // pause gives a wrong change time to show.
        QTest::qWait(100);
        QCOMPARE(janela.isFullScreen(), quiosque);
        QCOMPARE(fs.telaCheia(), quiosque);
        // With quiosque true, close() returns false and the window stays visible; with false it
        // returns true and the window is hidden.
        QCOMPARE(janela.close(), !quiosque);
        QCOMPARE(janela.isVisible(), quiosque);
        if (quiosque) {
            // Kiosk mode has to end before the window can close. The full-screen flag is still set
            // at this point, and the F11 at the start of the next pass clears it.
            qunsetenv("QUILORA_QUIOSQUE");
            DeploymentSettings::recarregar();
            QVERIFY(janela.close());
        }
        apagarToast();
    }
}

// A kiosk enters full screen (at start) with no hint on screen of how to leave it: that is for
// the settings behind the password.
void TstShell::quiosqueNaoDizComoSairDaTelaCheia() {
    auto &fs = plugin().fullscreen();
    AppWidget janela(std::make_unique<RaizTeste>());
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    if (fs.telaCheia()) {
        pressionar(janela, Qt::Key_F11);
    }
    QTRY_VERIFY(!janela.isFullScreen());
    apagarToast();
    qputenv("QUILORA_QUIOSQUE", "1");
    DeploymentSettings::recarregar();
    // Calls the toggle directly, without a key, and runs it to its end.
    QVERIFY(!CoroTest::executar(fs.toggle()));
    QTRY_VERIFY(janela.isFullScreen());
    QTest::qWait(100);
    // The result is kept and checked last: a failed check returns at once, which here would leave
    // kiosk mode on for the tests that follow.
    const bool semAviso = Toast::atual() == nullptr;
    qunsetenv("QUILORA_QUIOSQUE");
    DeploymentSettings::recarregar();
    pressionar(janela, Qt::Key_F11);
    QTRY_VERIFY(!janela.isFullScreen());
    apagarToast();
    QVERIFY2(semAviso, "the kiosk told how to leave full screen");
}

void TstShell::erroEmTratadorDeEventoNaoDerrubaOPrograma() {
    QStringList recebidos;
    // The handler refers to the local list, so the previous one must be back in place before this
    // function ends.
    auto anterior = AsyncGuard::definirHandler(
        [&](const std::exception_ptr &e) { recebidos << mensagemDoErro(e); });
    Explosivo alvo;
    QEvent evento(QEvent::User);
    // sendEvent() delivers within the call, through the application's notify(). The exception must
    // end up in the handler instead of reaching this line, and the event counts as not handled.
    QCOMPARE(QCoreApplication::sendEvent(&alvo, &evento), false);
    QCOMPARE(recebidos, QStringList{QStringLiteral("Falha no evento")});
    AsyncGuard::definirHandler(anterior);
}

// Written out in place of QTEST_MAIN because the tests need a QuiloraApplication, with the theme
// applied before a window is built. The exit code is the one from qExec(), which is zero only if
// no test failed.
int main(int argc, char **argv) {
    QuiloraApplication app(argc, argv);
    Theme::aplicar(app);
    TstShell tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_shell.moc"
