/*
 * Plays the user of the server-address dialog with simulated clicks and keys, against an HTTP
 * server on loopback, and checks what the opener gets back. A test starts
 * ServidorConfigDialog::configurar as a coroutine under acompanhar, which reports into an Execucao
 * and an optional result, while the QTRY_ macros keep the event loop turning. The dialog reaches
 * the outside through callbacks: testador() makes the GET that judges an address, salvarEm()
 * records what would be stored. init() supplies a new server and window, and cleanup() closes
 * leftover dialogs before both go.
 */
#include "senha/bloqueio_senha.h"
#include "senha/senha_local.h"
#include "servidor_config/servidor_config_dialog.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/dialogos_teste.h"
#include "support/servidor_http_teste.h"
#include "theme/theme.h"
#include "utils/app_exception.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// How the loopback server behaves in a row of salvarTestaOEndereco: comDados keeps the reply set
// in init(), semDados replaces it with "[]", and foraDoAr closes the server so that the GET fails.
enum class Servidor { comDados, semDados, foraDoAr };

// The saves the dialog asked for.
struct Salvamentos {
    // Host first, port second, one pair per call in calling order, so a repeated save or swapped
    // arguments make the comparison fail.
    QList<QPair<QString, QString>> enderecos;
    // Sampled inside the save callback, because once configurar has ended the dialog is gone
    // whichever order was followed.
    bool dialogoAbertoAoSalvar = false;
};

} // namespace

// addColumn and QFETCH carry the value through Qt's meta-type system, which needs this
// declaration. It has to stand in the global namespace and before the first use, hence outside the
// unnamed one.
Q_DECLARE_METATYPE(Servidor)

class TstServidorConfigDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so rows
    // share no server, window or request list.
    void init();
    void cleanup();

    // Qt Test finds the table of a test by the suffix _data. Rename both together, or QFETCH finds
    // no columns.
    void salvarTestaOEndereco_data();
    void salvarTestaOEndereco();
    void camposObrigatorios_data();
    void camposObrigatorios();
    void validaEnquantoDigita();
    void semBotaoCancelarSoFechaAoSalvar();
    void comBotaoCancelarFechaSemSalvar_data();
    void comBotaoCancelarFechaSemSalvar();
    void falhaAoSalvarChegaAQuemAbriu();
    void outroEnderecoPedeASenha_data();
    void outroEnderecoPedeASenha();
    void semSenhaGuardadaOfereceVincularDeNovo();

private:
    // A back-end whose test GETs the address: an answer with data is true, an empty one false,
    // no answer a failure.
    ServidorConfigDialog::TestarConexao testador() {
        // A capture lives in the lambda object, not in the coroutine frame, so rede is read before
        // the first suspension. The parameters are taken by value and therefore do live in the
        // frame. The pointer also means the callback must not outlive this fixture.
        return [rede = &m_rede](QString host, QString porta) -> QCoro::Task<bool> {
            std::unique_ptr<QNetworkReply> reply(
                rede->get(QNetworkRequest(QUrl(QStringLiteral("http://%1:%2/").arg(host, porta)))));
            // Suspends until the reply has finished. The unique_ptr stays in the coroutine frame,
            // so the reply is deleted when the coroutine ends, by return or by exception.
            co_await reply.get();
            if (reply->error() != QNetworkReply::NoError) {
                // The exception is stored in the task and rethrown where it is awaited, which
                // keeps "no answer" apart from the plain false of a server without data.
                throw AppException(reply->errorString());
            }
            // Compares the body as text, without parsing it: "[]" followed by a newline is trimmed
            // and gives false, while [{"razao_social":"Restaurante"}] gives true.
            co_return reply->readAll().trimmed() != "[]";
        };
    }

    ServidorConfigDialog::OnSalvar salvarEm(Salvamentos *salvamentos) {
        // salvamentos is read after the suspension, so whoever holds this function object must
        // keep it until the task is done, and the Salvamentos must outlive it too.
        return [salvamentos](QString host, QString porta) -> QCoro::Task<> {
            // Gives the save a duration. A dialog that closed without waiting for it would be gone
            // by the lookup that follows.
            co_await QCoro::sleepFor(50ms);
            salvamentos->dialogoAbertoAoSalvar =
                dialogoAberto(QStringLiteral("servidorConfigDialog")) != nullptr;
            salvamentos->enderecos.append({host, porta});
        };
    }

    // Builds the stored record the dialog starts from. A nullopt leaves that part of the address
    // without a value, which the dialog shows as an empty field.
    VinculacaoEntity vinculacao(std::optional<QString> host, std::optional<QString> porta) {
        VinculacaoEntity v;
        v.servidorLocal = true;
        v.host = std::move(host);
        v.porta = std::move(porta);
        return v;
    }

    QString portaDoServidor() const { return QString::number(m_servidor->porta()); }

    // One manager serves all tests; the replies it creates are owned by the coroutine in
    // testador().
    QNetworkAccessManager m_rede;
    std::unique_ptr<ServidorHttpTeste> m_servidor;
    // The window the dialogs are opened over. It must stay alive for as long as one of them is
    // open.
    std::unique_ptr<QWidget> m_janela;
};

void TstServidorConfigDialog::initTestCase() {
    // instance() is typed as QCoreApplication, but QTEST_MAIN creates a QApplication in a test
    // built with Qt Widgets, so the cast gives a valid object to dereference. The theme belongs to
    // the application, so once is enough.
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void TstServidorConfigDialog::init() {
    m_servidor = std::make_unique<ServidorHttpTeste>();
    // A failed check in init() makes Qt Test skip the test body, so no test runs against a port
    // nobody listens on.
    QVERIFY(m_servidor->escutando());
    // The default answer, one company object, makes the address acceptable. The 150 ms delay keeps
    // the loading dialog up long enough for a polling check to see it.
    m_servidor->definirResposta(
        ServidorHttpTeste::Resposta(200, "OK", R"([{"razao_social":"Restaurante"}])")
            .comAtraso(150ms));
    m_janela = std::make_unique<QWidget>();
    m_janela->resize(1280, 720);
    m_janela->show();
}

void TstServidorConfigDialog::cleanup() {
    // A test that stopped at a failed check leaves its dialog open. It is closed first, while the
    // window it was opened over and the server it may be calling still exist.
    fecharDialogosRestantes();
    m_janela.reset();
    m_servidor.reset();
}

void TstServidorConfigDialog::salvarTestaOEndereco_data() {
    QTest::addColumn<Servidor>("servidor");
    QTest::addColumn<bool>("salva");
    QTest::addColumn<QString>("erroExibido");
    QTest::newRow("servidor com dados da empresa") << Servidor::comDados << true << QString();
    // No save and no error text: the empty third column sends the test into the branch that checks
    // that no error dialog appears.
    QTest::newRow("servidor sem dados da empresa") << Servidor::semDados << false << QString();
    QTest::newRow("nada escuta na porta")
        << Servidor::foraDoAr << false << ServidorConfigDialog::mensagemFalhaConexao;
}

// Saving must test the address first. With data the pair is saved and configurar returns true;
// with "[]" or no answer the dialog stays open, nothing is saved, and a later CANCELAR returns
// false.
void TstServidorConfigDialog::salvarTestaOEndereco() {
    QFETCH(Servidor, servidor);
    QFETCH(bool, salva);
    QFETCH(QString, erroExibido);
    // Read before the server may be closed below, so the foraDoAr row still aims at the port that
    // was listening a moment earlier.
    const QString porta = portaDoServidor();
    if (servidor == Servidor::semDados) {
        m_servidor->definirResposta(ServidorHttpTeste::Resposta(200, "OK", "[]").comAtraso(150ms));
    } else if (servidor == Servidor::foraDoAr) {
        m_servidor->fechar();
    }

    // The coroutine writes through pointers to these three objects. They are declared before
    // tarefa so that, locals being destroyed in reverse order, they outlive it.
    Salvamentos salvamentos;
    Execucao execucao;
    std::optional<bool> resultado;
    // The record holds the same address that is going to be tried, so this test needs no password.
    // resultado stays empty until configurar returns.
    Acompanhamento tarefa(
        execucao, acompanhar(ServidorConfigDialog::configurar(
                                 m_janela.get(), salvarEm(&salvamentos),
                                 vinculacao(QStringLiteral("127.0.0.1"), porta), true, testador()),
                             &execucao, &resultado));
    // The dialog opens from the running coroutine, so it is polled for and only then fetched into
    // a pointer.
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("servidorConfigDialog"));
    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);

    // A closed port can be refused at once, leaving the loading dialog up too briefly to be
    // caught, so it is looked for only in the rows with a delayed answer.
    if (servidor != Servidor::foraDoAr) {
        QTRY_VERIFY(dialogoAberto(QStringLiteral("loadingDialog")));
        QCOMPARE(texto(dialogoAberto(QStringLiteral("loadingDialog")), QStringLiteral("mensagem")),
                 QStringLiteral("Verificando a conexão com o servidor..."));
    }

    if (salva) {
        // The end of the coroutine comes first: until then neither the error nor the result has
        // its final value.
        QTRY_VERIFY(execucao.terminou);
        QVERIFY(!execucao.erro);
        QCOMPARE(resultado, std::optional<bool>(true));
        QCOMPARE(salvamentos.enderecos,
                 (QList<QPair<QString, QString>>{{QStringLiteral("127.0.0.1"), porta}}));
        // Saved first, closed after.
        QVERIFY(salvamentos.dialogoAbertoAoSalvar);
        QVERIFY(!dialogoAberto(QStringLiteral("servidorConfigDialog")));
        // A single GET: the address was tested once and not tried again before the save.
        QCOMPARE(m_servidor->requisicoes().size(), 1);
        return;
    }

    if (!erroExibido.isEmpty()) {
        QTRY_VERIFY(dialogoAberto(QStringLiteral("errorDialog")));
        QDialog *erro = dialogoAberto(QStringLiteral("errorDialog"));
        // The loading dialog must already be gone when the error is shown, not left behind it.
        QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
        QCOMPARE(texto(erro, QStringLiteral("mensagem")), erroExibido);
        QTest::mouseClick(botao(erro, QStringLiteral("FECHAR")), Qt::LeftButton);
        QTRY_VERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
    } else {
        // This row has no error to wait for. The test waits for the request to arrive, then for
        // the loading dialog to go, then another 100 ms so that a late error dialog would still be
        // noticed.
        QTRY_COMPARE(m_servidor->requisicoes().size(), 1);
        QTRY_VERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
        QTest::qWait(100);
        QVERIFY(!dialogoAberto(QStringLiteral("errorDialog")));
    }
    // The dialog stays, ready for another try.
    QCOMPARE(dialogoAberto(QStringLiteral("servidorConfigDialog")), dialogo);
    // Polled, because the button may be enabled again a turn of the event loop after the message
    // has closed.
    QTRY_VERIFY(botao(dialogo, QStringLiteral("SALVAR"))->isEnabled());
    QVERIFY(!execucao.terminou);
    QVERIFY(salvamentos.enderecos.isEmpty());

    QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);
    QTRY_VERIFY(execucao.terminou);
    // The result holds false rather than being empty: a cancelled dialog is a normal end, not a
    // failure.
    QCOMPARE(resultado, std::optional<bool>(false));
}

// A null QString stands for a value the record does not have, while a string of spaces is a stored
// but blank value. Both must count as missing.
void TstServidorConfigDialog::camposObrigatorios_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("porta");
    QTest::addColumn<bool>("erroIp");
    QTest::addColumn<bool>("erroPorta");
    QTest::newRow("sem IP") << QString() << QStringLiteral("5432") << true << false;
    QTest::newRow("IP em branco") << QStringLiteral("   ") << QStringLiteral("5432") << true
                                  << false;
    QTest::newRow("porta em branco")
        << QStringLiteral("127.0.0.1") << QStringLiteral(" ") << false << true;
    QTest::newRow("ambos vazios") << QString() << QString() << true << true;
}

void TstServidorConfigDialog::camposObrigatorios() {
    QFETCH(QString, ip);
    QFETCH(QString, porta);
    QFETCH(bool, erroIp);
    QFETCH(bool, erroPorta);
    // Tests isNull() and not isEmpty(): QString() becomes nullopt, whereas "   " is passed on as a
    // value and reaches the field as it is.
    const auto opcional = [](const QString &s) {
        return s.isNull() ? std::nullopt : std::optional<QString>(s);
    };
    Salvamentos salvamentos;
    Execucao execucao;
    std::optional<bool> resultado;
    Acompanhamento tarefa(
        execucao, acompanhar(ServidorConfigDialog::configurar(
                                 m_janela.get(), salvarEm(&salvamentos),
                                 vinculacao(opcional(ip), opcional(porta)), true, testador()),
                             &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    auto *dialogo =
        qobject_cast<ServidorConfigDialog *>(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QVERIFY(dialogo);
    // Filled from the record, empty where it has nothing.
    QCOMPARE(dialogo->campoIp()->text(), ip.isNull() ? QString("") : ip);
    QCOMPARE(dialogo->campoPorta()->text(), porta.isNull() ? QString("") : porta);
    // A field that starts out blank is not marked yet; the error waits for the user to type or to
    // press SALVAR.
    QVERIFY(!dialogo->findChild<QLabel *>(QStringLiteral("erroIp"))->isVisible());

    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);
    // Nothing observable marks the end of a refused click, so a fixed pause gives a wrongly
    // started connection test time to show itself in the checks below.
    QTest::qWait(100);
    auto *rotuloIp = dialogo->findChild<QLabel *>(QStringLiteral("erroIp"));
    auto *rotuloPorta = dialogo->findChild<QLabel *>(QStringLiteral("erroPorta"));
    QCOMPARE(rotuloIp->isVisible(), erroIp);
    QCOMPARE(rotuloPorta->isVisible(), erroPorta);
    for (QLabel *rotulo : {rotuloIp, rotuloPorta}) {
        if (rotulo->isVisible()) {
            QCOMPARE(rotulo->text(), QStringLiteral("Campo obrigatório"));
        }
    }
    // The fields are checked before the connection: no loading dialog, and no request reached the
    // server.
    QVERIFY(!dialogoAberto(QStringLiteral("loadingDialog")));
    QVERIFY(m_servidor->requisicoes().isEmpty());
    QVERIFY(!execucao.terminou);
    // currentDataTag() returns a char pointer. Wrapping the other side in QByteArray compares the
    // characters and not the addresses.
    if (QTest::currentDataTag() == QByteArray("ambos vazios")) {
        QVERIFY(salvarCaptura(dialogo, QStringLiteral("servidor_config_dialog_campos_vazios")));
    }

    // Ends the coroutine before the locals it points to leave scope, and shows that blank fields
    // do not stand in the way of cancelling.
    QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);
    QTRY_VERIFY(execucao.terminou);
    QCOMPARE(resultado, std::optional<bool>(false));
    QVERIFY(salvamentos.enderecos.isEmpty());
}

// Follows the IP field without pressing SALVAR: "1" becomes "" after Backspace and the error
// shows, " " keeps it, and " 10" clears it.
void TstServidorConfigDialog::validaEnquantoDigita() {
    Salvamentos salvamentos;
    Execucao execucao;
    std::optional<bool> resultado;
    Acompanhamento tarefa(
        execucao,
        acompanhar(ServidorConfigDialog::configurar(
                       m_janela.get(), salvarEm(&salvamentos),
                       vinculacao(QStringLiteral("1"), QStringLiteral("5432")), true, testador()),
                   &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    auto *dialogo =
        qobject_cast<ServidorConfigDialog *>(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    auto *erroIp = dialogo->findChild<QLabel *>(QStringLiteral("erroIp"));
    dialogo->campoIp()->setFocus();
    // Puts the cursor after the last character without selecting. At position 0 Backspace would
    // delete nothing and the field would still hold "1".
    dialogo->campoIp()->end(false);
    QTest::keyClick(dialogo->campoIp(), Qt::Key_Backspace);
    QVERIFY(erroIp->isVisible());
    QCOMPARE(erroIp->text(), QStringLiteral("Campo obrigatório"));
    QTest::keyClick(dialogo->campoIp(), Qt::Key_Space);
    QVERIFY(erroIp->isVisible());
    QTest::keyClicks(dialogo->campoIp(), QStringLiteral("10"));
    QVERIFY(!erroIp->isVisible());
    // The port was not touched and holds 5432, so editing one field must not mark the other.
    QVERIFY(!dialogo->findChild<QLabel *>(QStringLiteral("erroPorta"))->isVisible());
    QVERIFY(!execucao.terminou);
    // The dialog was opened with the cancel button allowed, so Escape closes it and lets the
    // coroutine end.
    teclar(dialogo, Qt::Key_Escape);
    QTRY_VERIFY(execucao.terminou);
}

// With false as the fourth argument of configurar there is no way out except a successful save:
// Escape, an outside click and close() must all leave the dialog open.
void TstServidorConfigDialog::semBotaoCancelarSoFechaAoSalvar() {
    // Created before the password is registered, so that the password lands in this temporary
    // folder, and kept until the end because the dialog checks against it.
    PastaDadosTemporaria pasta;
    QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
    Salvamentos salvamentos;
    Execucao execucao;
    std::optional<bool> resultado;
    // The port is a present but null string, so its field starts empty and the digits typed later
    // form the whole port.
    Acompanhamento tarefa(
        execucao,
        acompanhar(ServidorConfigDialog::configurar(
                       m_janela.get(), salvarEm(&salvamentos),
                       vinculacao(QStringLiteral("127.0.0.1"), QString()), false, testador()),
                   &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    auto *dialogo =
        qobject_cast<ServidorConfigDialog *>(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QVERIFY(dialogo->isModal());
    QCOMPARE(texto(dialogo, QStringLiteral("titulo")), QStringLiteral("Reconfigurar servidor"));
    // botao() gives a null pointer for a button that is not there, and the count of one leaves
    // SALVAR alone.
    QVERIFY(!botao(dialogo, QStringLiteral("CANCELAR")));
    QCOMPARE(botoes(dialogo).size(), 1);
    QVERIFY(salvarCaptura(dialogo, QStringLiteral("servidor_config_dialog")));

    teclar(dialogo, Qt::Key_Escape);
    clicar(dialogo, QPoint(5, 5));
    // QWidget::close() returns false when the close event was ignored, so this covers the window
    // manager's way of closing as well.
    QVERIFY(!dialogo->close());
    QTest::qWait(100);
    QCOMPARE(dialogoAberto(QStringLiteral("servidorConfigDialog")), dialogo);
    QVERIFY(!execucao.terminou);

    // Another address than the stored one: the kept password allows it.
    QTest::keyClicks(dialogo->campoPorta(), portaDoServidor());
    QTest::keyClicks(dialogo->campoSenha(), QStringLiteral("1234"));
    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);
    // The password check, the delayed GET and the 50 ms save run one after the other, so the wait
    // is longer than the default of the QTRY_ macros.
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou, 10000);
    QVERIFY(!execucao.erro);
    QCOMPARE(resultado, std::optional<bool>(true));
    QCOMPARE(salvamentos.enderecos,
             (QList<QPair<QString, QString>>{{QStringLiteral("127.0.0.1"), portaDoServidor()}}));
}

void TstServidorConfigDialog::comBotaoCancelarFechaSemSalvar_data() {
    QTest::addColumn<QString>("como");
    QTest::newRow("CANCELAR") << QStringLiteral("cancelar");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("toque fora") << QStringLiteral("fora");
}

// The counterpart of semBotaoCancelarSoFechaAoSalvar: with the button allowed, the button, Escape
// and an outside click must each end in false, with no request sent and nothing saved.
void TstServidorConfigDialog::comBotaoCancelarFechaSemSalvar() {
    QFETCH(QString, como);
    Salvamentos salvamentos;
    Execucao execucao;
    std::optional<bool> resultado;
    Acompanhamento tarefa(execucao,
                          acompanhar(ServidorConfigDialog::configurar(
                                         m_janela.get(), salvarEm(&salvamentos),
                                         vinculacao(QStringLiteral("127.0.0.1"), portaDoServidor()),
                                         true, testador()),
                                     &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QDialog *dialogo = dialogoAberto(QStringLiteral("servidorConfigDialog"));
    // CANCELAR and SALVAR, and no offer to pair again, since no callback for it was passed.
    QCOMPARE(botoes(dialogo).size(), 2);
    if (como == QStringLiteral("cancelar")) {
        QVERIFY(salvarCaptura(dialogo, QStringLiteral("servidor_config_dialog_cancelar")));
        QTest::mouseClick(botao(dialogo, QStringLiteral("CANCELAR")), Qt::LeftButton);
    } else if (como == QStringLiteral("escape")) {
        teclar(dialogo, Qt::Key_Escape);
    } else {
        clicar(dialogo, QPoint(5, 5));
    }
    QTRY_VERIFY(execucao.terminou);
    QVERIFY(!execucao.erro);
    QCOMPARE(resultado, std::optional<bool>(false));
    QVERIFY(salvamentos.enderecos.isEmpty());
    QVERIFY(m_servidor->requisicoes().isEmpty());
    QVERIFY(!dialogoAberto(QStringLiteral("servidorConfigDialog")));
}

// The address passes its test and the save then throws. The error must leave configurar, and the
// dialog must close even though it was opened without a cancel button.
void TstServidorConfigDialog::falhaAoSalvarChegaAQuemAbriu() {
    auto falhar = [](QString, QString) -> QCoro::Task<> {
        // Suspends once before throwing, so configurar is already waiting for the save when the
        // failure arrives.
        co_await QCoro::sleepFor(10ms);
        throw AppException(QStringLiteral("Falha ao gravar a vinculação."));
    };
    Execucao execucao;
    std::optional<bool> resultado;
    Acompanhamento tarefa(execucao,
                          acompanhar(ServidorConfigDialog::configurar(
                                         m_janela.get(), falhar,
                                         vinculacao(QStringLiteral("127.0.0.1"), portaDoServidor()),
                                         false, testador()),
                                     &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QTest::mouseClick(
        botao(dialogoAberto(QStringLiteral("servidorConfigDialog")), QStringLiteral("SALVAR")),
        Qt::LeftButton);
    QTRY_VERIFY(execucao.terminou);
    // Empty, not false: false would tell the opener that the user gave up, while here configurar
    // never returned a value.
    QVERIFY(!resultado);
    QCOMPARE(execucao.mensagemErro(), QStringLiteral("Falha ao gravar a vinculação."));
    QVERIFY(!dialogoAberto(QStringLiteral("servidorConfigDialog")));
}

namespace {
// What is stored and what is typed. semGuardada types "1234" with nothing registered, vazia types
// nothing, errada types "4321", certa types the registered "1234", and bloqueada types it too, but
// after too many failures.
enum class Senha { semGuardada, vazia, errada, certa, bloqueada };
}
Q_DECLARE_METATYPE(Senha)

void TstServidorConfigDialog::outroEnderecoPedeASenha_data() {
    QTest::addColumn<Senha>("senha");
    QTest::addColumn<QString>("erroSenha");
    QTest::newRow("nenhuma senha guardada")
        << Senha::semGuardada << ServidorConfigDialog::mensagemSemSenha;
    QTest::newRow("senha em branco") << Senha::vazia << ServidorConfigDialog::mensagemDigiteSenha;
    QTest::newRow("senha errada") << Senha::errada << ServidorConfigDialog::mensagemSenhaInvalida;
    // The empty text is not read: this row returns before the error label is looked at.
    QTest::newRow("senha certa") << Senha::certa << QString();
    QTest::newRow("tentativas esgotadas, mesmo a certa")
        << Senha::bloqueada << QStringLiteral("Muitas tentativas. Tente novamente em 0:");
}

// The stored address may be tried by anyone; another one (a server of someone's own, which would
// receive the database password) only with the settings password, checked against the kept hash.
void TstServidorConfigDialog::outroEnderecoPedeASenha() {
    QFETCH(Senha, senha);
    QFETCH(QString, erroSenha);
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    if (senha != Senha::semGuardada) {
        QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
    }
    if (senha == Senha::bloqueada) {
        // The failures are counted on one instance and read back later through new ones, so the
        // count outlives the object. This one is gone before the dialog opens.
        BloqueioSenha bloqueio;
        for (int i = 0; i < BloqueioSenha::tentativasLivres; ++i) {
            bloqueio.registrarFalha();
        }
    }
    Salvamentos salvamentos;
    Execucao execucao;
    std::optional<bool> resultado;
    // The record says port 1. Changing the field to the server's port makes it another address,
    // which is what brings the password into play.
    Acompanhamento tarefa(
        execucao, acompanhar(ServidorConfigDialog::configurar(
                                 m_janela.get(), salvarEm(&salvamentos),
                                 vinculacao(QStringLiteral("127.0.0.1"), QStringLiteral("1")), true,
                                 testador()),
                             &execucao, &resultado));
    QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    auto *dialogo =
        qobject_cast<ServidorConfigDialog *>(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QCOMPARE(dialogo->campoSenha()->echoMode(), QLineEdit::Password);
    dialogo->campoPorta()->setText(portaDoServidor());
    // All rows but errada and vazia type "1234", so semGuardada and bloqueada are refused for the
    // state that is kept, not for what was typed.
    if (senha == Senha::errada) {
        QTest::keyClicks(dialogo->campoSenha(), QStringLiteral("4321"));
    } else if (senha != Senha::vazia) {
        QTest::keyClicks(dialogo->campoSenha(), QStringLiteral("1234"));
    }
    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);

    if (senha == Senha::certa) {
        QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou, 10000);
        QCOMPARE(resultado, std::optional<bool>(true));
        QCOMPARE(salvamentos.enderecos, (QList<QPair<QString, QString>>{
                                            {QStringLiteral("127.0.0.1"), portaDoServidor()}}));
        QCOMPARE(BloqueioSenha().falhasSeguidas(), 0);
        return;
    }
    auto *erro = dialogo->findChild<QLabel *>(QStringLiteral("erroSenha"));
    // The label appears only after the password check has finished, which can take longer than an
    // ordinary screen update.
    QTRY_VERIFY_WITH_TIMEOUT(erro->isVisible(), 10000);
    // The lockout's seconds run on the real clock: only their start is fixed.
    QVERIFY2(senha == Senha::bloqueada ? erro->text().startsWith(erroSenha)
                                       : erro->text() == erroSenha,
             qPrintable(erro->text()));
    QTRY_VERIFY(botao(dialogo, QStringLiteral("SALVAR"))->isEnabled());
    // Nothing tested, nothing saved, the dialog stays.
    QVERIFY(m_servidor->requisicoes().isEmpty());
    QVERIFY(salvamentos.enderecos.isEmpty());
    QVERIFY(!execucao.terminou);
    // Only a wrong password counts towards the lockout.
    QCOMPARE(BloqueioSenha().falhasSeguidas(),
             senha == Senha::errada ? 1 : (senha == Senha::bloqueada ? 5 : 0));
    // The stored address is still anyone's to try again.
    dialogo->campoPorta()->setText(QStringLiteral("1"));
    // The password field still holds what the row typed, "4321" for errada and nothing for vazia.
    // A connection error therefore shows that port 1 went straight to the GET, even during the
    // lockout.
    m_servidor->fechar();
    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("errorDialog")), 10000);
    QCOMPARE(texto(dialogoAberto(QStringLiteral("errorDialog")), QStringLiteral("mensagem")),
             ServidorConfigDialog::mensagemFalhaConexao);
}

// Without a kept password the pairing service is the way out, offered where the caller allows
// it; with a password kept it is not offered.
void TstServidorConfigDialog::semSenhaGuardadaOfereceVincularDeNovo() {
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    // Both passes use one data folder: the first registers the password, the second deletes it, so
    // the missing password is the only stored difference behind the offer.
    for (const bool guardada : {true, false}) {
        if (guardada) {
            QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
        } else {
            auto db = BancoLocal().getDb();
            // apagar() works on a transaction it is handed, so it has to run inside emTransacao().
            db->emTransacao([](Transacao &t) { SenhaLocal::apagar(t); });
        }
        Salvamentos salvamentos;
        Execucao execucao;
        std::optional<bool> resultado;
        // A counter instead of a flag, so that a callback run twice would show. It is declared
        // before tarefa because the lambda refers to it.
        int vincular = 0;
        Acompanhamento tarefa(
            execucao, acompanhar(ServidorConfigDialog::configurar(
                                     m_janela.get(), salvarEm(&salvamentos),
                                     vinculacao(QStringLiteral("127.0.0.1"), QStringLiteral("1")),
                                     false, testador(), [&vincular] { ++vincular; }),
                                 &execucao, &resultado));
        QTRY_VERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
        QDialog *dialogo = dialogoAberto(QStringLiteral("servidorConfigDialog"));
        QPushButton *vincularDeNovo = botao(dialogo, QStringLiteral("VINCULAR NOVAMENTE"));
        if (guardada) {
            QVERIFY(!vincularDeNovo);
            QCOMPARE(botoes(dialogo).size(), 1);
            // This dialog has no cancel button and ignores Escape and close(), so it is ended from
            // code. The coroutine must finish before the locals of this pass go out of scope.
            dialogo->done(QDialog::Rejected);
            QTRY_VERIFY(execucao.terminou);
            continue;
        }
        QVERIFY(vincularDeNovo);
        QVERIFY(salvarCaptura(dialogo, QStringLiteral("servidor_config_dialog_vincular")));
        QTest::mouseClick(vincularDeNovo, Qt::LeftButton);
        QTRY_VERIFY(execucao.terminou);
        // Choosing to pair again ends the dialog as not saved, so the opener gets false and the
        // callback has run exactly once.
        QCOMPARE(resultado, std::optional<bool>(false));
        QCOMPARE(vincular, 1);
        QVERIFY(salvamentos.enderecos.isEmpty());
    }
}

// The class with Q_OBJECT is defined in this .cpp, so its generated meta-object code has to be
// included after it.
QTEST_MAIN(TstServidorConfigDialog)
#include "tst_servidor_config_dialog.moc"
