// Every screen and its dialogs on the screen sizes point-of-sale PCs ship with. ctest runs this
// once per size (QUILORA_TELA, "WxH"), on an offscreen screen of that size, with the main window
// sized as start-up sizes it. Each screen must fit the screen with nothing cut off (what a
// scrolling area holds is reached by scrolling); its picture lands in capturas/<size>/.
#include "app/app_module.h"
#include "app/app_widget.h"
#include "app/startup.h"
#include "balanca_config/informar_porta_dialog.h"
#include "balanca_config/opcoes_porta_dialog.h"
#include "configuracao/configuracao_page.h"
#include "core/router.h"
#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "pesagem/pesagem_page.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "servidor_config/servidor_config_dialog.h"
#include "support/ambiente_teste.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/dialogos_teste.h"
#include "support/rede_teste.h"
#include "support/registros_teste.h"
#include "support/servico_vinculacao_teste.h"
#include "theme/theme.h"
#include "vendas/diario_vendas.h"
#include "vinculacao/vinculacao_page.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// The physical size of the screen of this run.
QSize tamanhoDaTela() {
    // "1366x768" gives QSize(1366, 768). With the variable unset there is a single empty part, and
    // the result is the invalid default QSize, which janelaCabeNaTela() rejects.
    const QStringList partes = qEnvironmentVariable("QUILORA_TELA").split(u'x');
    return partes.size() == 2 ? QSize(partes[0].toInt(), partes[1].toInt()) : QSize();
}

// The text of the variable is used as it stands for the folder name, so each size keeps its own
// pictures and a run without a size still has a folder.
QString nomeDaTela() {
    return qEnvironmentVariable("QUILORA_TELA", QStringLiteral("sem-tamanho"));
}

bool capturar(QWidget *w, const QString &nome) {
    const QString pasta = QStringLiteral(QUILORA_CAPTURAS "/") + nomeDaTela();
    // save() does not create folders. mkpath() also succeeds when the folder is already there.
    QDir().mkpath(pasta);
    // grab() renders the widget and its children by itself, so other windows lying over it do not
    // show in the picture.
    return w->grab().save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"));
}

QString descrever(const QWidget *w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The visible area of a scrolling part: what lies beyond it is reached by scrolling.
bool areaRolavel(const QWidget *w) {
    // The viewport is a direct child of its scroll area, so the parent is enough to tell. A widget
    // without a parent gives a null cast and the answer false.
    const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
    return area && area->viewport() == w;
}

// What a user cannot see whole in `raiz`: a visible part outside a part that holds it (cut off
// by the window or a card; a scrolling area's content is reached by scrolling), or a one-line
// text wider than its label or button.
QStringList cortes(QWidget *raiz) {
    QStringList problemas;
    for (QWidget *w : raiz->findChildren<QWidget *>()) {
        // Hidden parts take no room on the screen, and a child that is a window of its own, such
        // as a dialog, is not laid out inside its parent.
        if (!w->isVisible() || w->isWindow()) {
            continue;
        }
        // A maximum above 0 means the content is larger than the view. This is only logged, since
        // scrolling reaches it. The bar sits in a small container inside the scroll area, hence
        // the two steps up to name the area.
        if (auto *barra = qobject_cast<QScrollBar *>(w); barra && barra->maximum() > 0) {
            qInfo().noquote() << QStringLiteral("rola: %1 (%2 px a mais)")
                                     .arg(descrever(w->parentWidget()->parentWidget()))
                                     .arg(barra->maximum());
        }
        // Both rectangles are mapped to the coordinates of `raiz`, so parts at different depths
        // can be compared directly.
        const QRect r(w->mapTo(raiz, QPoint(0, 0)), w->size());
        // The climb ends below a viewport, so scrolled content is measured only against the
        // containers that scroll with it. Example: a label at y 700 with height 40 ends at 740;
        // inside a card that ends at 720 it is reported.
        for (QWidget *p = w->parentWidget(); p && !areaRolavel(p); p = p->parentWidget()) {
            const QRect rp(p->mapTo(raiz, QPoint(0, 0)), p->size());
            if (!rp.contains(r)) {
                problemas << QStringLiteral("%1 em (%2,%3 %4x%5) sai de %6 (%7,%8 %9x%10)")
                                 .arg(descrever(w))
                                 .arg(r.x())
                                 .arg(r.y())
                                 .arg(r.width())
                                 .arg(r.height())
                                 .arg(descrever(p))
                                 .arg(rp.x())
                                 .arg(rp.y())
                                 .arg(rp.width())
                                 .arg(rp.height());
                // One report per part is enough: the nearest container that cuts it is named and
                // the outer ones are not tried.
                break;
            }
            // `raiz` is the last container tested. A dialog may have a parent widget, and climbing
            // on would measure its parts against widgets outside it.
            if (p == raiz) {
                break;
            }
        }
        QString texto;
        int largura = 0;
        // Only plain one-line labels are measured: a wrapped text may be wider than its label
        // without being cut, and in rich text the tags themselves would be counted as width.
        if (auto *rotulo = qobject_cast<QLabel *>(w); rotulo && !rotulo->wordWrap() &&
                                                      rotulo->textFormat() != Qt::RichText &&
                                                      !Qt::mightBeRichText(rotulo->text())) {
            texto = rotulo->text();
            largura = rotulo->contentsRect().width();
        } else if (auto *botao = qobject_cast<QPushButton *>(w)) {
            // A button is measured by its whole width, padding included, while a label above is
            // measured by its contents rectangle.
            texto = botao->text();
            largura = botao->width();
        }
        // horizontalAdvance() measures a single line, so texts with line breaks are left out. One
        // pixel of excess is tolerated: in a label 120 wide, a text of 121 passes and one of 122
        // is reported.
        if (!texto.isEmpty() && !texto.contains(u'\n') &&
            w->fontMetrics().horizontalAdvance(texto) > largura + 1) {
            problemas << QStringLiteral("texto cortado em %1: \"%2\"").arg(descrever(w), texto);
        }
    }
    return problemas;
}

// The window as start-up opens it: the screen's size, never smaller than its minimum.
void abrirComoNaPartida(AppWidget &janela) {
    janela.ajustarATela(QGuiApplication::primaryScreen());
    janela.show();
    janela.showFullScreen();
}

// A device paired with the test store, its records stored, the main window of the program on
// the routes of the program.
struct Estacao {
    // The window already exists here, as a member, but is shown only at the end, once the pairing
    // and the three device records are stored. No route is opened before that, so the pages load
    // with the records in place.
    Estacao() {
        ambiente.definir("QUILORA_VINCULACAO_WS_CHAVE", QByteArrayLiteral("chave-de-teste"));
        // Local server: the settings show their fourth page, "Servidor".
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, QStringLiteral("127.0.0.1"),
                         portaFechadaTeste(), QStringLiteral("vinc-1"), true);
        BalancaConfigEntity balanca = BalancaConfigEntity::novo();
        BalancaConfigService().saveOrUpdate(balanca);
        ImpressoraConfigEntity impressora = ImpressoraConfigEntity::mock();
        ImpressoraConfigService().saveOrUpdate(impressora);
        ComandasConfigEntity comandas = ComandasConfigEntity::mock();
        ComandasConfigService().saveOrUpdate(comandas);
        abrirComoNaPartida(janela);
    }
    ~Estacao() {
        // The wait that follows lasts 2300 ms: a sleep of 2 s that has only just begun still ends
        // within it, with 300 ms to spare.
        fecharDialogosRestantes();
        // The test store's simulated weighing sleeps 2 s at a time; a loop still asleep when the
        // application goes would resume into it.
        QTest::qWait(2300);
    }

    // Opens a route and gives its page, or null when the navigation yields a result that tests as
    // true, when the page is not a `Pagina`, or when the window is not exposed in time. Callers
    // check the pointer before they use it.
    template <typename Pagina> Pagina *ir(const QString &rota) {
        if (rodar(janela.router().navegar(rota))) {
            return nullptr;
        }
        auto *pagina = qobject_cast<Pagina *>(janela.router().paginaAtual());
        if (pagina && !QTest::qWaitForWindowExposed(&janela)) {
            return nullptr;
        }
        return pagina;
    }

    // Members are destroyed in reverse order, so the window goes first, while the environment and
    // the data folder of the test still exist.
    PastaDadosTemporaria dados;
    AmbienteTeste ambiente;
    AppWidget janela{std::make_unique<AppModule>()};
};

} // namespace

// The tests of the pages each build an Estacao, open a route, wait until the page has settled and
// pass the window or a dialog to the conferir helpers. Qt Test runs the slots in the order of
// their declaration. A failed check inside a helper returns from that helper only, and the test
// that called it goes on unless it asks currentTestFailed().
class TstTelas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void janelaCabeNaTela();
    void vinculacao();
    void pesagem();
    void senha();
    void configuracoes();
    void vendaNaoConfirmada();
    void dialogosDaBalanca();

private:
    // Checks that `w` shows whole and writes its picture.
    void conferir(QWidget *w, const QString &nome) {
        // The problems are collected first but judged last, after the picture is saved, so a
        // screen that fails still leaves its image to look at.
        const QStringList problemas = cortes(w);
        QVERIFY2(capturar(w, nome), qPrintable(nome));
        QVERIFY2(problemas.isEmpty(),
                 qPrintable(nome + QStringLiteral(": ") + problemas.join(QStringLiteral("; "))));
    }
    void conferirJanela(AppWidget &janela, const QString &nome) {
        // Both rectangles are in global coordinates, so a window of the right size that stands
        // partly off the screen fails as well.
        const QScreen *tela = janela.screen();
        QVERIFY2(tela->geometry().contains(janela.geometry()),
                 qPrintable(QStringLiteral("%1: a janela sai da tela (%2,%3 %4x%5)")
                                .arg(nome)
                                .arg(janela.geometry().x())
                                .arg(janela.geometry().y())
                                .arg(janela.geometry().width())
                                .arg(janela.geometry().height())));
        conferir(&janela, nome);
    }
    // A dialog covers the window and stands on it; its card shows whole.
    void conferirDialogo(AppWidget &janela, const QString &objeto, const QString &nome) {
        // The event loop runs while this waits, which is what lets a dialog started by a coroutine
        // or a click appear.
        QTRY_VERIFY2(dialogoAberto(objeto), qPrintable(objeto));
        QDialog *dialogo = dialogoAberto(objeto);
        QCOMPARE(dialogo->geometry(), janela.geometry());
        conferir(dialogo, nome);
    }
};

// The window takes the screen, and its minimum never makes it larger than the screen.
void TstTelas::janelaCabeNaTela() {
    const QSize fisica = tamanhoDaTela();
    QVERIFY2(fisica.isValid(), "QUILORA_TELA names no size");
    const QScreen *tela = QGuiApplication::primaryScreen();
    // Confirms that the platform really gave the screen the requested size; otherwise the other
    // tests would measure against another size and file the pictures under the wrong name.
    QCOMPARE(tela->geometry().size(), fisica);
    AppWidget janela(std::make_unique<AppModule>());
    abrirComoNaPartida(janela);
    // The full-screen geometry may arrive with later window events, so it is polled rather than
    // compared once.
    QTRY_COMPARE(janela.geometry(), tela->geometry());
    // boundedTo() takes the smaller value in each direction. If the minimum were 1000x800, a
    // 1366x768 screen would make it 1000x768.
    QCOMPARE(janela.minimumSize(), AppWidget::tamanhoMinimo.boundedTo(fisica));
}

void TstTelas::vinculacao() {
    // Each connection gets a code at once.
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    // Set before anything can connect, so the first connection is answered too. The code is valid
    // for 300 s, far longer than the 20 s the test waits for it.
    servico.aoConectar = [&servico](int c) {
        servico.enviar(c, ServicoVinculacaoTeste::codigo(
                              QStringLiteral("483920"), QDateTime::currentDateTime().addSecs(300)));
    };
    // Built after the service and so destroyed before it: the service is still there while the
    // window and its page go away.
    Estacao estacao;
    // The first attempt has to fail, so the address points to a port on which nothing listens.
    estacao.ambiente.definir("QUILORA_VINCULACAO_WS_URL",
                             (QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()).toUtf8());
    auto *pagina = estacao.ir<VinculacaoPage>(QStringLiteral("/vincular/"));
    QVERIFY(pagina);
    // Opened in a window already on screen, as after the start screen: the field has the keyboard.
    QTRY_VERIFY(pagina->campoCpfCnpj()->hasFocus());
    conferirJanela(estacao.janela, QStringLiteral("vinculacao"));

    QTest::keyClicks(pagina->campoCpfCnpj(), QStringLiteral("12345678000195"));
    QTest::mouseClick(pagina->botaoVincular(), Qt::LeftButton);
    conferirDialogo(estacao.janela, QStringLiteral("codigoNaoEncontradoDialog"),
                    QStringLiteral("vinculacao_codigo_nao_encontrado"));
    // If the check above failed there may be no dialog at all, and the next step would look for a
    // button in a null pointer.
    if (QTest::currentTestFailed()) {
        return;
    }
    QTest::mouseClick(
        botao(dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")), QStringLiteral("OK")),
        Qt::LeftButton);
    // The dialog covers the window, so it must be gone before the page's button is clicked again.
    QTRY_VERIFY(!dialogoAberto(QStringLiteral("codigoNaoEncontradoDialog")));

    // The page and the number typed in it stay as they are and only the address changes, so this
    // second attempt also shows that the address is read anew each time.
    estacao.ambiente.definir("QUILORA_VINCULACAO_WS_URL", servico.endereco().toUtf8());
    QTest::mouseClick(pagina->botaoVincular(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pagina->rotuloCodigo()->text(), QStringLiteral("483920"), 20000);
    conferirJanela(estacao.janela, QStringLiteral("vinculacao_codigo"));
}

void TstTelas::pesagem() {
    Estacao estacao;
    auto *pagina = estacao.ir<PesagemPage>(QStringLiteral("/pesagem/"));
    QVERIFY(pagina);
    // The loading must have ended without an error before the weighing is watched; an error here
    // fails the test early, with a clearer cause than a status that never comes.
    QTRY_VERIFY(!pagina->controller()->loading() && !pagina->controller()->hasError());
    // A simulated plate: the figures as large as they get.
    QTRY_COMPARE_WITH_TIMEOUT(pagina->controller()->status(),
                              EnumStatusPesagem(EnumStatusPesagem::retireOPrato), 10000);
    conferirJanela(estacao.janela, QStringLiteral("pesagem"));

    // acompanhar() is given the address of this object, so it is declared before the task and
    // outlives it.
    Execucao execucao;
    Acompanhamento tarefa(
        execucao,
        acompanhar(ErrorDialog::show(pagina, QStringLiteral("Erro ao conectar ao servidor.\n"
                                                            "Verifique se o IP e Porta estão "
                                                            "corretos, e se o servidor está online "
                                                            "e tente novamente.")),
                   &execucao));
    conferirDialogo(estacao.janela, QStringLiteral("errorDialog"),
                    QStringLiteral("pesagem_erro_dialog"));
}

void TstTelas::senha() {
    Estacao estacao;
    QWidget *pagina = estacao.ir<QWidget>(QStringLiteral("/pesagem/autenticacao/"));
    QVERIFY(pagina);
    // The page was requested as a plain QWidget, a cast that any page passes, so the object name
    // is what proves the right one opened.
    QCOMPARE(pagina->objectName(), QStringLiteral("autenticacaoPage"));
    conferirJanela(estacao.janela, QStringLiteral("senha"));
}

void TstTelas::configuracoes() {
    Estacao estacao;
    auto *pagina = estacao.ir<ConfiguracaoPage>(QStringLiteral("/configuracoes/"));
    QVERIFY(pagina);
    // The page counts as ready only when it has loaded and the router also has a child page open
    // inside it; the loop below reads that child.
    QTRY_VERIFY_WITH_TIMEOUT(pagina->carregada() && estacao.janela.router().filhoAtual(), 10000);
    // In the order of the menu, as the same index picks the row and the picture's name. The fourth
    // name is there because Estacao pairs the device with a local server.
    const QStringList nomes{
        QStringLiteral("configuracoes_balanca"), QStringLiteral("configuracoes_impressora"),
        QStringLiteral("configuracoes_comandas"), QStringLiteral("configuracoes_servidor")};
    // Compared before the loop, which indexes the menu rows by the positions of this list.
    QCOMPARE(pagina->linhasMenu().size(), nomes.size());
    for (int i = 0; i < nomes.size(); ++i) {
        // Remembered before the click, so that the change of page can be seen. The first page is
        // open from the start: it is not clicked, and waiting for a change there would time out.
        QWidget *antes = estacao.janela.router().filhoAtual();
        if (i > 0) {
            QTest::mouseClick(pagina->linhasMenu().at(i), Qt::LeftButton);
            QTRY_VERIFY(estacao.janela.router().filhoAtual() != antes);
        }
        // The selection bar's animation ends first.
        QTest::qWait(300);
        conferirJanela(estacao.janela, nomes.at(i));
    }

    Execucao execucao;
    // Stands in for the work of saving and keeps the dialog up for 1.5 s, the time in which it
    // must be found, checked and captured.
    auto esperar = [](LoadingDialogController &) -> QCoro::Task<> {
        co_await QCoro::sleepFor(1500ms);
    };
    Acompanhamento tarefa(execucao,
                          acompanhar(LoadingDialog::inProgress(
                                         pagina, QStringLiteral("Salvando configurações"), esperar),
                                     &execucao));
    conferirDialogo(estacao.janela, QStringLiteral("loadingDialog"),
                    QStringLiteral("configuracoes_salvando"));
    // The task is waited for to its end, so the dialog finishes by itself before the local objects
    // it reports to are destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou, 5000);
}

// A sale the cloud never confirmed, and a stored one whose ticket was lost: the weighing screen's
// notice and reprint offer above the figures, and the settings' acknowledgement box in the menu.
void TstTelas::vendaNaoConfirmada() {
    Estacao estacao;
    // Writes a sale to the journal in two steps: it is opened first and then marked, by its code,
    // with the situation wanted. The codes differ so that each mark reaches its own sale.
    const auto registrar = [](const QString &codigo, const QString &comanda, double peso,
                              SituacaoVenda situacao) {
        VendaPendente venda;
        venda.atendimento.peso = peso;
        venda.atendimento.precoFinal = 24.68;
        venda.atendimento.numeroAtendimento = comanda;
        venda.atendimento.codigoPedido = codigo;
        venda.aplicativo = VinculacaoAplicativoEnum::orbe;
        // A leading '#' makes it a printed ticket, as in "#5001"; "12" and "1234" become reusable
        // ones.
        venda.tipoComanda = comanda.startsWith(u'#') ? EnumTipoComanda::comandaImpressa
                                                     : EnumTipoComanda::comandaReutilizavel;
        venda.dataHora = QDateTime::currentDateTime();
        DiarioVendas::abrir(venda);
        DiarioVendas::marcar(codigo, situacao, venda.atendimento);
    };
    // All three sales are stored before the weighing page is opened, so it finds them when it
    // loads: two uncertain ones for the notice and a registered one for the reprint offer.
    registrar(QStringLiteral("6a1d2c3e-0000-1000-8000-000000000011"), QStringLiteral("12"), 0.412,
              SituacaoVenda::incerta);
    registrar(QStringLiteral("6a1d2c3e-0000-1000-8000-000000000012"), QStringLiteral("1234"), 0.388,
              SituacaoVenda::incerta);
    registrar(QStringLiteral("6a1d2c3e-0000-1000-8000-000000000013"), QStringLiteral("#5001"), 0.9,
              SituacaoVenda::registrada);

    auto *pagina = estacao.ir<PesagemPage>(QStringLiteral("/pesagem/"));
    QVERIFY(pagina);
    QTRY_VERIFY(!pagina->controller()->loading());
    QTRY_VERIFY(pagina->avisoVenda()->isVisible());
    // Full screen as start-up leaves it: the full-screen switch is the process's, and the
    // earlier tests' windows toggled it.
    abrirComoNaPartida(estacao.janela);
    // The new geometry may come with later events, so the test waits for it before it measures
    // positions within the page.
    QTRY_VERIFY(estacao.janela.screen()->geometry().contains(estacao.janela.geometry()));
    QVERIFY(pagina->avisoReimpressao()->isVisible());
    // One label holds the notices of all the uncertain sales, so the phrase is counted: twice, for
    // comandas "12" and "1234", while the registered "#5001" adds none.
    QCOMPARE(pagina->avisoVenda()->text().count(QStringLiteral("Venda não confirmada")), 2);
    // Below the reprint offer, not over it.
    QVERIFY(pagina->avisoVenda()->geometry().top() >=
            pagina->avisoReimpressao()->geometry().bottom());
    conferirJanela(estacao.janela, QStringLiteral("pesagem_venda_nao_confirmada"));

    auto *configuracoes = estacao.ir<ConfiguracaoPage>(QStringLiteral("/configuracoes/"));
    QVERIFY(configuracoes);
    QTRY_VERIFY_WITH_TIMEOUT(configuracoes->carregada() && estacao.janela.router().filhoAtual(),
                             10000);
    QTest::qWait(300);
    // Repeated for this page, so that the window is full screen again when it is measured.
    abrirComoNaPartida(estacao.janela);
    QTRY_VERIFY(estacao.janela.screen()->geometry().contains(estacao.janela.geometry()));
    auto *caixa = configuracoes->findChild<QWidget *>(QStringLiteral("vendasNaoConfirmadas"));
    // The pointer is tested first, as findChild() gives null when no widget has that name.
    QVERIFY(caixa && caixa->isVisible());
    conferirJanela(estacao.janela, QStringLiteral("configuracoes_venda_nao_confirmada"));
}

// The scale page's dialogs and its open drop-down, and the server dialog of the start.
void TstTelas::dialogosDaBalanca() {
    Estacao estacao;
    auto *pagina = estacao.ir<ConfiguracaoPage>(QStringLiteral("/configuracoes/"));
    QVERIFY(pagina);
    QTRY_VERIFY_WITH_TIMEOUT(pagina->carregada() && estacao.janela.router().filhoAtual(), 10000);
    // No menu row has been clicked, so this is the first page, the scale's. It is the parent of
    // the dialogs below and holds the drop-down tested at the end.
    QWidget *balanca = estacao.janela.router().filhoAtual();
    // The menu and the page laid out, beneath the dialogs.
    QTest::qWait(300);

    {
        Execucao execucao;
        // The outer optional stays empty until the task delivers a result; the inner one is the
        // dialog's own answer, which may itself be empty.
        std::optional<std::optional<OpcoesPortaDialog::Opcao>> opcao;
        Acompanhamento tarefa(execucao,
                              acompanhar(OpcoesPortaDialog::escolher(balanca), &execucao, &opcao));
        conferirDialogo(estacao.janela, QStringLiteral("opcoesPortaDialog"),
                        QStringLiteral("balanca_opcoes_dialog"));
    }
    // Each dialog is closed before the next one opens, after the block has ended the tracking of
    // its task.
    fecharDialogosRestantes();
    {
        Execucao execucao;
        std::optional<std::optional<QString>> porta;
        Acompanhamento tarefa(execucao,
                              acompanhar(InformarPortaDialog::informarPortaDeComunicacao(balanca),
                                         &execucao, &porta));
        conferirDialogo(estacao.janela, QStringLiteral("informarPortaDialog"),
                        QStringLiteral("balanca_informar_porta_dialog"));
    }
    fecharDialogosRestantes();
    {
        Execucao execucao;
        std::optional<bool> salvo;
        const VinculacaoEntity vinculacao =
            salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("192.168.0.10"),
                             QStringLiteral("5432"));
        // The two callbacks handed to the dialog do no work: the first returns at once and the
        // second answers false, so neither contacts the server named in the pairing.
        Acompanhamento tarefa(
            execucao,
            acompanhar(ServidorConfigDialog::configurar(
                           balanca, [](QString, QString) -> QCoro::Task<> { co_return; },
                           vinculacao, true,
                           [](QString, QString) -> QCoro::Task<bool> { co_return false; }),
                       &execucao, &salvo));
        conferirDialogo(estacao.janela, QStringLiteral("servidorConfigDialog"),
                        QStringLiteral("servidor_config_dialog"));
    }
    fecharDialogosRestantes();

    // The open drop-down: the highlighted row in the theme's orange, its text readable.
    auto *modelo = balanca->findChild<QComboBox *>(QStringLiteral("Modelo"));
    QVERIFY(modelo);
    modelo->showPopup();
    QAbstractItemView *lista = modelo->view();
    QTRY_VERIFY(lista->isVisible());
    // The row is made current explicitly, so its highlight does not depend on where the mouse
    // pointer happens to be.
    const QModelIndex atual = lista->model()->index(modelo->currentIndex(), modelo->modelColumn());
    lista->setCurrentIndex(atual);
    QTest::qWait(100);
    // The list opens in a window of its own, so a picture of the main window would not contain it.
    QWidget *janelaLista = lista->window();
    QVERIFY(capturar(janelaLista, QStringLiteral("balanca_lista_aberta")));
    // A fixed 32-bit format without alpha, so the colours read below are opaque whatever format
    // grab() delivered.
    const QImage imagem = janelaLista->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The image is in device pixels, while widget geometry is in logical ones. At a ratio of 1.5,
    // a row at (2,40) of 200x30 becomes (3,60) of 300x45 in the image.
    const qreal razao = janelaLista->devicePixelRatioF();
    // visualRect() answers in viewport coordinates; the corner is moved to those of the list's
    // window, which is what the image shows.
    QRect linha = lista->visualRect(atual);
    linha.moveTopLeft(lista->viewport()->mapTo(janelaLista, linha.topLeft()));
    // Cut to the image, since a row partly outside it would make the loop read pixels that do not
    // exist.
    const QRect pixels =
        QRect(linha.topLeft() * razao, linha.size() * razao).intersected(imagem.rect());
    int laranjas = 0;
    int claros = 0;
    int total = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor cor = imagem.pixelColor(x, y);
            ++total;
            // Each channel may differ from the theme's colour by up to 11, which leaves room for
            // small differences in rendering.
            const bool laranja = qAbs(cor.red() - Theme::primaria.red()) < 12 &&
                                 qAbs(cor.green() - Theme::primaria.green()) < 12 &&
                                 qAbs(cor.blue() - Theme::primaria.blue()) < 12;
            laranjas += laranja ? 1 : 0;
            // Lightness runs from 0 to 255, so above 240 only nearly white pixels count; on the
            // orange row these are the text.
            claros += cor.lightness() > 240 ? 1 : 0;
        }
    }
    // More than half of the row must be orange and at least one pixel nearly white. For 300x45, or
    // 13500 pixels, that means 6751 orange ones or more. A highlight in another colour fails the
    // first condition, dark text the second.
    QVERIFY2(
        total > 0 && laranjas > total / 2 && claros > 0,
        qPrintable(
            QStringLiteral("%1 de %2 laranjas, %3 claros").arg(laranjas).arg(total).arg(claros)));
    modelo->hidePopup();
}

int main(int argc, char **argv) {
    // The application object has to exist before any widget, and the theme is applied before the
    // tests build theirs, so that texts are measured in the look the program has.
    QuiloraApplication app(argc, argv);
    Theme::aplicar(app);
    TstTelas tc;
    // The result is 0 only when no test failed, and as the exit code it tells ctest how this size
    // went.
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_telas.moc"
