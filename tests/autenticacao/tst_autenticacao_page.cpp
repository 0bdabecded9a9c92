#include "autenticacao/autenticacao_module.h"
#include "autenticacao/autenticacao_page.h"
#include "backends/quilora_encrypter_aes.h"
#include "core/router.h"
#include "dialogs/loading_dialog.h"
#include "logs/log_utils.h"
#include "pesagem/pesagem_module.h"
#include "senha/bloqueio_senha.h"
#include "senha/senha_local.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/dialogos_teste.h"
#include "support/janela_rotas_teste.h"
#include "support/rede_teste.h"
#include "support/registros_teste.h"
#include "support/servidor_http_teste.h"
#include "support/servidor_trama_teste.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

const QString kChaveAes = QStringLiteral("chave-aes-de-teste-com-32-bytes!");
const QString kIvAes = QStringLiteral("iv-aes-16-bytes!");

enum class Backend { trama, tramaForaDoAr, orbe, lojaTeste, semVinculacao };

// The password route as the weighing opens it, between a start page and a stand-in for the
// settings; the weighing module's registrations give the back-ends.
class RaizTeste : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<PesagemModule>()}; }
    std::vector<Route> routes() const override {
        return {rotaSimples(QStringLiteral("/"), QStringLiteral("inicio")),
                Route::module<AutenticacaoModule>(QStringLiteral("/autenticacao")),
                rotaSimples(QStringLiteral("/configuracoes"), QStringLiteral("configuracoes"))};
    }
};

// The cloud API of the settings password: 200 for "1234" encrypted, the API's refusal otherwise.
ServidorHttpTeste::Resposta respostaSenha(const ServidorHttpTeste::Requisicao &r) {
    const QString enviada =
        QJsonDocument::fromJson(r.corpo).object().value(QStringLiteral("senha")).toString();
    if (r.caminho.endsWith("/QuiloraConfig/senha/") &&
        enviada == QuiloraEncrypterAes(kChaveAes, kIvAes).encrypt(QStringLiteral("1234"))) {
        return ServidorHttpTeste::Resposta(200, "OK");
    }
    return ServidorHttpTeste::Resposta(400, "Bad Request",
                                       R"({"errors":{"senha":["Senha inválida"]}})")
        .comHeader("Content-Type", "application/json");
}

void configurarNuvem(const QUrl &base) {
    qputenv("QUILORA_ORBE_CLOUD_URL", base.toString().toUtf8());
    qputenv("QUILORA_ORBE_CLOUD_CHAVE", "chave-teste");
    qputenv("QUILORA_AES_CHAVE", kChaveAes.toUtf8());
    qputenv("QUILORA_AES_IV", kIvAes.toUtf8());
    DeploymentSettings::recarregar();
}

AutenticacaoTempos temposCurtos() {
    AutenticacaoTempos t;
    t.mensagemErro = 10s;
    t.contagem = 180s;
    t.limiteVerificacao = 10s;
    return t;
}

// A clock the test moves by hand.
struct RelogioTeste {
    QDateTime agora = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    BloqueioSenha::Relogio funcao() {
        return [this] { return agora; };
    }
};

// The password page opened over a start page, in a real settings database of its own.
struct Tela {
    explicit Tela(AutenticacaoTempos tempos = temposCurtos(), RelogioTeste *relogio = nullptr) {
        janela.resize(1280, 720);
        router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
        router->injector().addInstance(std::make_shared<AutenticacaoTempos>(tempos));
        if (relogio) {
            router->injector().addInstance(
                std::make_shared<BloqueioSenha>(QString(), relogio->funcao()));
        }
    }
    ~Tela() { desmontarJanela(janela, router); }

    AutenticacaoPage &abrir() {
        if (rodar(router->navegar(QStringLiteral("/")))) {
            qFatal("rota inicial");
        }
        AsyncGuard::iniciarSemAguardar(router->empilhar(QStringLiteral("/autenticacao/")));
        auto *pagina = qobject_cast<AutenticacaoPage *>(router->paginaAtual());
        if (!pagina) {
            qFatal("rota de autenticação sem a página");
        }
        janela.show();
        if (!QTest::qWaitForWindowExposed(&janela)) {
            qFatal("janela não exibida");
        }
        return *pagina;
    }

    QString nomeAtual() const {
        return router->paginaAtual() ? router->paginaAtual()->objectName() : QString();
    }

    PastaDadosTemporaria dir;
    QStackedWidget janela;
    std::unique_ptr<Router> router;
};

int caixasPreenchidas(AutenticacaoPage &pagina) {
    int n = 0;
    for (CaixaDigito *c : pagina.caixas()) {
        n += c->preenchida() ? 1 : 0;
    }
    return n;
}

bool todasComErro(AutenticacaoPage &pagina, bool erro) {
    for (CaixaDigito *c : pagina.caixas()) {
        if (c->erro() != erro) {
            return false;
        }
    }
    return true;
}

bool indicadoresVisiveis(AutenticacaoPage &pagina, bool visiveis) {
    for (CaixaDigito *c : pagina.caixas()) {
        if (c->indicador()->isVisible() != visiveis) {
            return false;
        }
    }
    return true;
}

void clicarTecla(AutenticacaoPage &pagina, const QString &nome) {
    QPushButton *tecla = pagina.tecla(nome);
    QVERIFY2(tecla, qPrintable(nome));
    QTest::mouseClick(tecla, Qt::LeftButton);
}

} // namespace

Q_DECLARE_METATYPE(Backend)

class TstAutenticacaoPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void senhaConferidaPeloBackend_data();
    void senhaConferidaPeloBackend();
    void certaDepoisDeErrada();
    void teclasEDigitacao();
    void mensagemSomeDepoisDoTempo();
    void contagemVoltaAoInicio();
    void verificacaoSemRespostaTerminaRecusada();
    void nuvemLentaDentroDoSeuLimiteAceita();
    void tentativasLimitadas();
    void esperasDoBloqueio_data();
    void esperasDoBloqueio();
    void linhaTremeAoRecusar();
    void capturas_data();
    void capturas();

private:
    std::unique_ptr<ServidorTramaTeste> m_trama;
};

void TstAutenticacaoPage::initTestCase() {
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QString ausente;
    m_trama = ServidorTramaTeste::paraOsTestes(ausente);
    if (!m_trama) {
        QFAIL(qPrintable(ausente));
    }
}

void TstAutenticacaoPage::senhaConferidaPeloBackend_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<bool>("pelaTela");
    QTest::addColumn<bool>("aceita");
    QTest::newRow("PostgreSQL: certa") << Backend::trama << "1234" << false << true;
    QTest::newRow("PostgreSQL: errada") << Backend::trama << "1243" << true << false;
    QTest::newRow("PostgreSQL fora do ar") << Backend::tramaForaDoAr << "1234" << false << false;
    QTest::newRow("nuvem: certa") << Backend::orbe << "1234" << true << true;
    QTest::newRow("nuvem: errada") << Backend::orbe << "4321" << false << false;
    QTest::newRow("loja teste: qualquer") << Backend::lojaTeste << "9075" << true << true;
    QTest::newRow("sem vinculação") << Backend::semVinculacao << "1234" << false << false;
}

// The fourth digit starts the check at once; the right password replaces the route by the
// settings, any refusal clears the digits and shows the message, on the same page.
void TstAutenticacaoPage::senhaConferidaPeloBackend() {
    QFETCH(Backend, backend);
    QFETCH(QString, senha);
    QFETCH(bool, pelaTela);
    QFETCH(bool, aceita);
    Tela tela;
    ServidorHttpTeste nuvem;
    QVERIFY(nuvem.escutando());
    nuvem.definirManipulador(respostaSenha);
    configurarNuvem(nuvem.url(QStringLiteral("/api")));
    m_trama->recriarEsquema();
    m_trama->executar("INSERT INTO config_quilora (senha) VALUES ('1234')");
    switch (backend) {
    case Backend::trama:
        salvarVinculacao(VinculacaoAplicativoEnum::trama, m_trama->host(), m_trama->porta());
        break;
    case Backend::tramaForaDoAr:
        salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"),
                         portaFechadaTeste());
        break;
    case Backend::orbe:
        salvarVinculacao(VinculacaoAplicativoEnum::orbe, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
        break;
    case Backend::lojaTeste:
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
        break;
    case Backend::semVinculacao:
        break;
    }
    AutenticacaoPage &pagina = tela.abrir();
    const QPointer<AutenticacaoPage> guarda = &pagina;
    AutenticacaoController &controller = *pagina.controller();

    for (qsizetype i = 0; i < senha.size() - 1; ++i) {
        if (pelaTela) {
            clicarTecla(pagina, senha.mid(i, 1));
        } else {
            QTest::keyClick(tela.janela.windowHandle(), senha.at(i).toLatin1());
        }
    }
    // Three digits check nothing.
    QCOMPARE(controller.senha(), senha.left(3));
    QVERIFY(!controller.validandoSenha());
    QCOMPARE(caixasPreenchidas(pagina), 3);
    QVERIFY(nuvem.requisicoes().isEmpty());

    if (pelaTela) {
        clicarTecla(pagina, senha.right(1));
    } else {
        QTest::keyClick(tela.janela.windowHandle(), senha.back().toLatin1());
    }
    if (aceita) {
        QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(), QStringLiteral("/configuracoes/"),
                                  15000);
        QCOMPARE(tela.nomeAtual(), QStringLiteral("configuracoes"));
        // The whole stack went: nothing beneath to go back to without saving.
        QCOMPARE(tela.router->tamanhoPilha(), 1);
        QVERIFY(!tela.router->podeDesempilhar());
        QTRY_VERIFY(guarda.isNull());
        // The accepted password is kept as a hash for when the back-end cannot be reached;
        // the test store takes any password, so nothing of it is kept.
        const std::optional<HashSenha> hash = SenhaLocal::ler();
        QCOMPARE(hash.has_value(), backend != Backend::lojaTeste);
        if (hash) {
            QVERIFY(hash->confere(senha));
            QVERIFY(!hash->confere(QStringLiteral("0000")));
            QVERIFY(hash->iteracoes >= 100000);
            QVERIFY(!hash->hash.contains(senha.toUtf8()));
        }
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(controller.mensagemErro().has_value(), 15000);
        QCOMPARE(pagina.rotuloErro()->text(), QStringLiteral("Senha inválida"));
        QCOMPARE(controller.senha(), QString());
        QVERIFY(!controller.validandoSenha());
        QCOMPARE(caixasPreenchidas(pagina), 0);
        QVERIFY(todasComErro(pagina, true));
        QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/autenticacao/"));
        // The password never shows in the message.
        QVERIFY(!pagina.rotuloErro()->text().contains(senha));
        if (backend == Backend::trama || backend == Backend::orbe) {
            // The same back-end checks the next try: the right password now opens.
            for (const char digito : {'1', '2', '3', '4'}) {
                QTest::keyClick(tela.janela.windowHandle(), digito);
            }
            QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(),
                                      QStringLiteral("/configuracoes/"), 15000);
        }
    }
    if (backend == Backend::orbe) {
        // One check per try: a refused one is followed by the right password's.
        QCOMPARE(nuvem.requisicoes().size(), aceita ? 1 : 2);
        QVERIFY(!nuvem.requisicoes().at(0).corpo.contains(senha.toUtf8()));
    }
}

// The same page asks its back-end again after a refusal: a wrong password, then the right one
// opens the settings.
void TstAutenticacaoPage::certaDepoisDeErrada() {
    Tela tela;
    m_trama->recriarEsquema();
    m_trama->executar("INSERT INTO config_quilora (senha) VALUES ('1234')");
    salvarVinculacao(VinculacaoAplicativoEnum::trama, m_trama->host(), m_trama->porta());
    AutenticacaoPage &pagina = tela.abrir();
    AutenticacaoController &controller = *pagina.controller();

    QTest::keyClicks(&pagina, QStringLiteral("9999"));
    QTRY_VERIFY_WITH_TIMEOUT(controller.mensagemErro().has_value(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.validandoSenha(), 15000);
    QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/autenticacao/"));

    QTest::keyClicks(&pagina, QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(), QStringLiteral("/configuracoes/"),
                              15000);
    QCOMPARE(tela.nomeAtual(), QStringLiteral("configuracoes"));
}

// Only digits type; Backspace and the erase key remove the last one; the keypad and the
// keyboard fill the same four boxes.
void TstAutenticacaoPage::teclasEDigitacao() {
    Tela tela;
    salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                     QStringLiteral("vinc-1"), false);
    AutenticacaoPage &pagina = tela.abrir();
    AutenticacaoController &controller = *pagina.controller();
    QWindow *janela = tela.janela.windowHandle();
    QTRY_VERIFY(pagina.hasFocus());

    QTest::keyClicks(&pagina, QStringLiteral("a+-*/,."));
    QCOMPARE(controller.senha(), QString());
    QTest::keyClick(janela, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(janela, '7');
    QTest::keyClick(janela, Qt::Key_2, Qt::KeypadModifier);
    QCOMPARE(controller.senha(), QStringLiteral("72"));
    QCOMPARE(caixasPreenchidas(pagina), 2);
    QTest::keyClick(janela, Qt::Key_Backspace);
    QCOMPARE(controller.senha(), QStringLiteral("7"));
    QCOMPARE(caixasPreenchidas(pagina), 1);
    // A key held down repeats: only its first press counts.
    QKeyEvent repetida(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), true);
    QApplication::sendEvent(&pagina, &repetida);
    QCOMPARE(controller.senha(), QStringLiteral("7"));
    clicarTecla(pagina, QStringLiteral("apagar"));
    QCOMPARE(controller.senha(), QString());
    // Erasing nothing is nothing.
    QTest::keyClick(janela, Qt::Key_Backspace);
    clicarTecla(pagina, QStringLiteral("apagar"));
    QCOMPARE(controller.senha(), QString());

    for (const QString &t : {QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("9")}) {
        clicarTecla(pagina, t);
    }
    QCOMPARE(controller.senha(), QStringLiteral("059"));
    QTest::qWait(100);
    QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/autenticacao/"));
    QTest::keyClick(janela, '3');
    QTRY_COMPARE(tela.router->caminhoAtual(), QStringLiteral("/configuracoes/"));
}

// "Senha inválida" goes away its time after it appeared, while typing goes on.
void TstAutenticacaoPage::mensagemSomeDepoisDoTempo() {
    AutenticacaoTempos tempos = temposCurtos();
    tempos.mensagemErro = 1500ms;
    Tela tela(tempos);
    // No pairing: every check fails at once.
    AutenticacaoPage &pagina = tela.abrir();
    AutenticacaoController &controller = *pagina.controller();
    QElapsedTimer relogio;
    QTest::keyClicks(&pagina, QStringLiteral("1234"));
    QTRY_VERIFY(controller.mensagemErro().has_value());
    relogio.start();
    QTest::keyClicks(&pagina, QStringLiteral("56"));
    QCOMPARE(controller.senha(), QStringLiteral("56"));
    QVERIFY(todasComErro(pagina, true));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.mensagemErro().has_value(), 10000);
    QVERIFY2(relogio.elapsed() >= 1400, qPrintable(QString::number(relogio.elapsed())));
    QCOMPARE(pagina.rotuloErro()->text(), QString());
    QVERIFY(todasComErro(pagina, false));
    QCOMPARE(controller.senha(), QStringLiteral("56"));
    // The production waits.
    QCOMPARE(AutenticacaoTempos{}.mensagemErro, std::chrono::milliseconds(10000));
    QCOMPARE(AutenticacaoTempos{}.contagem, std::chrono::milliseconds(180000));
}

// Left idle, the screen empties its bar and goes to the start route.
void TstAutenticacaoPage::contagemVoltaAoInicio() {
    AutenticacaoTempos tempos = temposCurtos();
    tempos.contagem = 1200ms;
    Tela tela(tempos);
    AutenticacaoPage &pagina = tela.abrir();
    const QPointer<AutenticacaoPage> guarda = &pagina;
    QTRY_VERIFY(pagina.barraContagem()->fracao() < 0.9);
    QVERIFY(pagina.barraContagem()->fracao() > 0);
    QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/autenticacao/"));
    QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(), QStringLiteral("/"), 10000);
    QCOMPARE(tela.nomeAtual(), QStringLiteral("inicio"));
    QCOMPARE(tela.router->tamanhoPilha(), 1);
    QTRY_VERIFY(guarda.isNull());
}

// A back-end that takes the connection and never answers ends as a refused password at the
// check's limit: the spinners do not turn forever.
void TstAutenticacaoPage::verificacaoSemRespostaTerminaRecusada() {
    AutenticacaoTempos tempos = temposCurtos();
    tempos.limiteVerificacao = 1500ms;
    Tela tela(tempos);
    ServidorMudo mudo;
    QVERIFY(mudo.isListening());
    configurarNuvem(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(mudo.serverPort())));
    salvarVinculacao(VinculacaoAplicativoEnum::orbe, std::nullopt, std::nullopt,
                     QStringLiteral("vinc-1"), false);
    AutenticacaoPage &pagina = tela.abrir();
    AutenticacaoController &controller = *pagina.controller();
    QElapsedTimer relogio;
    relogio.start();
    QTest::keyClicks(&pagina, QStringLiteral("1234"));
    QVERIFY(controller.validandoSenha());
    QVERIFY(indicadoresVisiveis(pagina, true));
    // More keys while the check runs change nothing.
    QTest::keyClick(&pagina, Qt::Key_Backspace);
    QTest::keyClicks(&pagina, QStringLiteral("9"));
    QCOMPARE(controller.senha(), QStringLiteral("1234"));
    QTRY_VERIFY_WITH_TIMEOUT(controller.mensagemErro().has_value(), 15000);
    QVERIFY2(relogio.elapsed() >= 1400, qPrintable(QString::number(relogio.elapsed())));
    QVERIFY(!controller.validandoSenha());
    QVERIFY(indicadoresVisiveis(pagina, false));
    QCOMPARE(controller.senha(), QString());
    QCOMPARE(tela.router->caminhoAtual(), QStringLiteral("/autenticacao/"));
}

// Without a limit of its own the screen waits as long as the paired back-end may take: the
// cloud's request limit (15 s), so a right password answered after 8 s opens the settings.
void TstAutenticacaoPage::nuvemLentaDentroDoSeuLimiteAceita() {
    AutenticacaoTempos tempos = temposCurtos();
    tempos.limiteVerificacao.reset();
    Tela tela(tempos);
    ServidorHttpTeste nuvem;
    QVERIFY(nuvem.escutando());
    nuvem.definirManipulador(
        [](const ServidorHttpTeste::Requisicao &r) { return respostaSenha(r).comAtraso(8s); });
    configurarNuvem(nuvem.url(QStringLiteral("/api")));
    salvarVinculacao(VinculacaoAplicativoEnum::orbe, std::nullopt, std::nullopt,
                     QStringLiteral("vinc-1"), false);
    AutenticacaoPage &pagina = tela.abrir();
    QElapsedTimer relogio;
    relogio.start();
    QTest::keyClicks(&pagina, QStringLiteral("1234"));
    QVERIFY(pagina.controller()->validandoSenha());
    QTRY_COMPARE_WITH_TIMEOUT(tela.router->caminhoAtual(), QStringLiteral("/configuracoes/"),
                              20000);
    // Well past the local database's 5 s (the server's 8 s wait is a coarse timer: up to 5 %
    // early).
    QVERIFY2(relogio.elapsed() >= 7500, qPrintable(QString::number(relogio.elapsed())));
}

// Five wrong passwords in a row refuse input for 30 s, then 60 s after the next wrong one; the
// screen says how long is left, no digit reaches the back-end meanwhile, the count outlives the
// screen (and the program: it is in the data folder), and the right password resets it.
void TstAutenticacaoPage::tentativasLimitadas() {
    RelogioTeste relogio;
    ServidorHttpTeste nuvem;
    QVERIFY(nuvem.escutando());
    nuvem.definirManipulador(respostaSenha);
    std::optional<Tela> tela;
    tela.emplace(temposCurtos(), &relogio);
    configurarNuvem(nuvem.url(QStringLiteral("/api")));
    salvarVinculacao(VinculacaoAplicativoEnum::orbe, std::nullopt, std::nullopt,
                     QStringLiteral("vinc-1"), false);
    AutenticacaoPage *pagina = &tela->abrir();
    const auto tentar = [&](const QString &senha) {
        AutenticacaoController &c = *pagina->controller();
        QTest::keyClicks(pagina, senha);
        QTRY_VERIFY_WITH_TIMEOUT(!c.validandoSenha(), 15000);
    };
    for (int i = 0; i < 5; ++i) {
        tentar(QStringLiteral("000%1").arg(i));
    }
    QCOMPARE(nuvem.requisicoes().size(), 5);
    AutenticacaoController &controller = *pagina->controller();
    QVERIFY(controller.bloqueado());
    QCOMPARE(pagina->rotuloErro()->text(),
             QStringLiteral("Muitas tentativas. Tente novamente em 0:30."));
    // Digits are refused, the right password included.
    QTest::keyClicks(pagina, QStringLiteral("1234"));
    QCOMPARE(controller.senha(), QString());
    QTest::qWait(200);
    QCOMPARE(nuvem.requisicoes().size(), 5);
    QCOMPARE(tela->router->caminhoAtual(), QStringLiteral("/autenticacao/"));
    // The line counts down.
    relogio.agora = relogio.agora.addSecs(20);
    QTRY_COMPARE(pagina->rotuloErro()->text(),
                 QStringLiteral("Muitas tentativas. Tente novamente em 0:10."));
    QVERIFY(salvarCaptura(pagina, QStringLiteral("autenticacao_bloqueada")));

    // Another run of the program reads the same count from the data folder, and another visit
    // of the screen finds it.
    const BloqueioSenha outraExecucao(QString(), relogio.funcao());
    QCOMPARE(outraExecucao.falhasSeguidas(), 5);
    QCOMPARE(outraExecucao.restante(), std::optional<std::chrono::seconds>(10s));
    pagina = &tela->abrir();
    QVERIFY(pagina->controller()->bloqueado());
    QCOMPARE(pagina->rotuloErro()->text(),
             QStringLiteral("Muitas tentativas. Tente novamente em 0:10."));
    relogio.agora = relogio.agora.addSecs(10);
    QTRY_VERIFY(!pagina->controller()->bloqueado());
    QTRY_COMPARE(pagina->rotuloErro()->text(), QString());

    // The sixth wrong one in a row: twice as long.
    tentar(QStringLiteral("9999"));
    QCOMPARE(pagina->rotuloErro()->text(),
             QStringLiteral("Muitas tentativas. Tente novamente em 1:00."));
    relogio.agora = relogio.agora.addSecs(60);
    QTRY_VERIFY(!pagina->controller()->bloqueado());
    // The right one: the page (and its controller) go once the settings open.
    QTest::keyClicks(pagina, QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(tela->router->caminhoAtual(), QStringLiteral("/configuracoes/"),
                              15000);
    QCOMPARE(BloqueioSenha(QString(), relogio.funcao()).falhasSeguidas(), 0);

    // Each refusal is in the error log, never its digits.
    QFile log(LogUtils::pastaLogs() + LogUtils::nomeArquivo(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    QCOMPARE(texto.count(QStringLiteral("Senha de acesso às configurações recusada")), 6);
    for (const QString &digitos :
         {QStringLiteral("0000"), QStringLiteral("0003"), QStringLiteral("9999")}) {
        QVERIFY2(!texto.contains(digitos), qPrintable(digitos));
    }
}

void TstAutenticacaoPage::esperasDoBloqueio_data() {
    QTest::addColumn<int>("falhas");
    QTest::addColumn<int>("segundos");
    QTest::newRow("1 a 4: livres") << 4 << 0;
    QTest::newRow("5") << 5 << 30;
    QTest::newRow("6") << 6 << 60;
    QTest::newRow("7") << 7 << 120;
    QTest::newRow("9") << 9 << 480;
    QTest::newRow("10: teto de 15 minutos") << 10 << 900;
    QTest::newRow("muitas") << 1000 << 900;
}

// The wait grows from 30 s by doubling up to 15 minutes; a clock turned back does not make a
// wait longer than the one earned.
void TstAutenticacaoPage::esperasDoBloqueio() {
    QFETCH(int, falhas);
    QFETCH(int, segundos);
    QCOMPARE(BloqueioSenha::esperaApos(falhas), std::chrono::seconds(segundos));
    PastaDadosTemporaria pasta;
    RelogioTeste relogio;
    BloqueioSenha bloqueio(QString(), relogio.funcao());
    for (int i = 0; i < std::min(falhas, 12); ++i) {
        bloqueio.registrarFalha();
    }
    const int esperado =
        segundos == 0 ? 0 : int(BloqueioSenha::esperaApos(std::min(falhas, 12)).count());
    QCOMPARE(bloqueio.restante().value_or(0s), std::chrono::seconds(esperado));
    relogio.agora = relogio.agora.addSecs(-3600);
    QCOMPARE(bloqueio.restante().value_or(0s), std::chrono::seconds(esperado));
}

// A refusal moves the row sideways both ways, animated, and leaves it where it was.
void TstAutenticacaoPage::linhaTremeAoRecusar() {
    Tela tela;
    AutenticacaoPage &pagina = tela.abrir();
    QCOMPARE(pagina.deslocamentoTremor(), 0.0);
    QElapsedTimer relogio;
    relogio.start();
    QTest::keyClicks(&pagina, QStringLiteral("0000"));
    QTRY_VERIFY(pagina.tremendo());
    QElapsedTimer tremor;
    tremor.start();
    qreal menor = 0;
    qreal maior = 0;
    QSet<int> posicoes;
    while (pagina.tremendo() && relogio.elapsed() < 10000) {
        menor = std::min(menor, pagina.deslocamentoTremor());
        maior = std::max(maior, pagina.deslocamentoTremor());
        posicoes << qRound(pagina.deslocamentoTremor());
        QTest::qWait(5);
    }
    QVERIFY(!pagina.tremendo());
    QVERIFY2(maior >= 5 && maior <= 10, qPrintable(QString::number(maior)));
    QVERIFY2(menor <= -5 && menor >= -10, qPrintable(QString::number(menor)));
    // Animated: many positions in between, not a jump.
    QVERIFY2(posicoes.size() >= 5, qPrintable(QString::number(posicoes.size())));
    // It lasts (the animation clock may start a tick before this test's clock sees it).
    QVERIFY2(tremor.elapsed() >= AutenticacaoPage::duracaoTremorMs / 2,
             qPrintable(QString::number(tremor.elapsed())));
    QCOMPARE(pagina.deslocamentoTremor(), 0.0);
}

namespace {
enum class Estado { vazia, doisDigitos, verificando, recusada };
}
Q_DECLARE_METATYPE(Estado)

void TstAutenticacaoPage::capturas_data() {
    QTest::addColumn<Estado>("estado");
    QTest::newRow("vazia") << Estado::vazia;
    QTest::newRow("dois_digitos") << Estado::doisDigitos;
    QTest::newRow("verificando") << Estado::verificando;
    QTest::newRow("recusada") << Estado::recusada;
}

void TstAutenticacaoPage::capturas() {
    QFETCH(Estado, estado);
    Tela tela;
    ServidorMudo mudo;
    QVERIFY(mudo.isListening());
    configurarNuvem(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(mudo.serverPort())));
    if (estado == Estado::verificando) {
        salvarVinculacao(VinculacaoAplicativoEnum::orbe, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
    }
    AutenticacaoPage &pagina = tela.abrir();
    AutenticacaoController &controller = *pagina.controller();
    switch (estado) {
    case Estado::vazia:
        break;
    case Estado::doisDigitos:
        QTest::keyClicks(&pagina, QStringLiteral("42"));
        break;
    case Estado::verificando:
        QTest::keyClicks(&pagina, QStringLiteral("4242"));
        QVERIFY(controller.validandoSenha());
        break;
    case Estado::recusada:
        QTest::keyClicks(&pagina, QStringLiteral("4242"));
        QTRY_VERIFY(controller.mensagemErro().has_value());
        QTRY_VERIFY(!pagina.tremendo());
        break;
    }
    QCoreApplication::processEvents();
    const QImage imagem = pagina.grab().toImage();
    QCOMPARE(imagem.size(), QSize(1280, 720));
    // The boxes' borders: red only when refused.
    const QPoint borda = pagina.caixas().at(0)->mapTo(&pagina, QPoint(25, 0));
    const QColor cor = imagem.pixelColor(borda.x(), borda.y());
    QVERIFY2(estado == Estado::recusada ? cor.red() > 150 && cor.green() < 80
                                        : cor.red() > 200 && cor.green() > 120,
             qPrintable(cor.name()));
    QVERIFY(salvarCaptura(&pagina, QStringLiteral("autenticacao_") + QTest::currentDataTag()));
}

QTEST_MAIN(TstAutenticacaoPage)
#include "tst_autenticacao_page.moc"
