#include "app/app_controller.h"
#include "app/app_widget.h"
#include "app/core/router.h"
#include "app/shared/plugins/plugin_manager.h"
#include "app/shared/widgets/toast.h"
#include "app/startup.h"
#include "app/theme.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QWindow>
#include <QtTest>

namespace {

class PaginaQueRecusa : public QWidget, public IPaginaRota {
public:
    bool recusar = true;
    int perguntas = 0;
    QCoro::Task<bool> podeSair() override {
        ++perguntas;
        co_return !recusar;
    }
};

class Explosivo : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User) {
            throw AppException(QStringLiteral("Falha no evento"));
        }
        return QObject::event(e);
    }
};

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
    void escapeRespeitaPaginaQueRecusa();
    void erroEmTratadorDeEventoNaoDerrubaOPrograma();

private:
    void pressionar(AppWidget &janela, Qt::Key tecla) {
        QTest::keyClick(janela.windowHandle(), tecla);
        QCoreApplication::processEvents();
    }
};

void TstShell::janelaPrincipal() {
    AppWidget janela;
    QCOMPARE(janela.windowTitle(), QStringLiteral("Quilora"));
    QCOMPARE(janela.minimumSize(), QSize(1280, 720));
    janela.show();
    QVERIFY(janela.width() > janela.height());
    QCOMPARE(Theme::familiaFonte(), QStringLiteral("Open Sans"));
    QCOMPARE(Theme::familiaFonteCondensada(), QStringLiteral("Open Sans Condensed"));
}

void TstShell::f11AlternaTelaCheiaEAvisaSoAoEntrar() {
    AppWidget janela;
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
    QTRY_VERIFY(janela.isFullScreen());
    QVERIFY(Toast::atual() != nullptr);
    QCOMPARE(Toast::atual()->text(), QStringLiteral("Pressione F11 para sair da tela cheia."));
    QVERIFY(Toast::atual()->isVisible());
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
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), Toast::duracaoMs + 2000);
    pressionar(janela, Qt::Key_F11);
    QVERIFY(!fs.telaCheia());
}

void TstShell::controllerEntraEmTelaCheiaAoSerCriado() {
    AppWidget janela;
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    if (plugin().fullscreen().telaCheia()) {
        pressionar(janela, Qt::Key_F11);
    }
    apagarToast();
    AppController controller;
    QVERIFY(plugin().fullscreen().telaCheia());
    QTRY_VERIFY(janela.isFullScreen());
    QVERIFY(Toast::atual() != nullptr);
    pressionar(janela, Qt::Key_F11);
    apagarToast();
}

void TstShell::escapeVoltaQuandoPode() {
    AppWidget janela;
    auto *primeira = new QWidget;
    auto *segunda = new QWidget;
    auto *campo = new QLineEdit(segunda);
    janela.router().push(primeira);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    // Nothing beneath the only page: Escape does nothing.
    pressionar(janela, Qt::Key_Escape);
    QCOMPARE(janela.router().tamanhoPilha(), 1);
    QCOMPARE(janela.router().paginaAtual(), primeira);

    janela.router().push(segunda);
    campo->setFocus(); // the key counts wherever the focus is
    pressionar(janela, Qt::Key_Escape);
    QTRY_COMPARE(janela.router().tamanhoPilha(), 1);
    QCOMPARE(janela.router().paginaAtual(), primeira);
}

void TstShell::escapeRespeitaPaginaQueRecusa() {
    AppWidget janela;
    janela.router().push(new QWidget);
    auto *pagina = new PaginaQueRecusa;
    janela.router().push(pagina);
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    pressionar(janela, Qt::Key_Escape);
    QTRY_COMPARE(pagina->perguntas, 1);
    QCOMPARE(janela.router().tamanhoPilha(), 2);

    pagina->recusar = false;
    pressionar(janela, Qt::Key_Escape);
    QTRY_COMPARE(janela.router().tamanhoPilha(), 1);
}

void TstShell::erroEmTratadorDeEventoNaoDerrubaOPrograma() {
    QStringList recebidos;
    auto anterior = AsyncGuard::definirHandler(
        [&](const std::exception_ptr &e) { recebidos << mensagemDoErro(e); });
    Explosivo alvo;
    QEvent evento(QEvent::User);
    QCOMPARE(QCoreApplication::sendEvent(&alvo, &evento), false);
    QCOMPARE(recebidos, QStringList{QStringLiteral("Falha no evento")});
    AsyncGuard::definirHandler(anterior);
}

int main(int argc, char **argv) {
    QuiloraApplication app(argc, argv);
    Theme::aplicar(app);
    TstShell tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_shell.moc"
