#include "core/router.h"
#include "logs/log_utils.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "senha/senha_local.h"
#include "servidor_config/servidor_config_dialog.h"
#include "splash/splash_module.h"
#include "splash/splash_page.h"
#include "support/apoio_configuracao.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/dialogos_teste.h"
#include "support/janela_rotas_teste.h"
#include "support/rede_teste.h"
#include "support/registros_teste.h"
#include "support/servidor_trama_teste.h"
#include "theme/theme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>

using namespace DialogosTeste;
using namespace std::chrono_literals;

namespace {

// Short waits unless a test wants the real ones.
SplashTempos g_tempos{10ms, 50ms, 10ms, 50ms, 1000ms};

// The start screen at "/" as in the application; pairing and the settings are plain pages here.
class RaizTeste : public Module {
public:
    void binds(Injector &injector) const override {
        injector.addInstance(std::make_shared<SplashTempos>(g_tempos));
    }
    std::vector<Route> routes() const override {
        return {Route::module<SplashModule>(QStringLiteral("/")),
                rotaSimples(QStringLiteral("/vincular"), QStringLiteral("vincular")),
                rotaSimples(QStringLiteral("/configuracoes"), QStringLiteral("configuracoes"))};
    }
};

struct Inicio {
    Inicio() {
        janela.resize(1024, 600);
        router = std::make_unique<Router>(&janela, std::make_unique<RaizTeste>());
    }
    ~Inicio() { desmontarJanela(janela, router); }

    SplashPage &abrir() {
        if (rodar(router->navegar(QStringLiteral("/")))) {
            qFatal("rota inicial");
        }
        auto *pagina = qobject_cast<SplashPage *>(router->paginaAtual());
        if (!pagina) {
            qFatal("rota inicial sem a página de início");
        }
        mensagens << pagina->rotuloMensagem()->text();
        QObject::connect(pagina->controller().get(), &SplashController::messageChanged, pagina,
                         [this, pagina] { mensagens << pagina->controller()->message(); });
        janela.show();
        return *pagina;
    }

    PastaDadosTemporaria dir;
    QStackedWidget janela;
    std::unique_ptr<Router> router;
    QStringList mensagens;
};

void salvarBalanca() {
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    balanca.balancaConfig.porta = QStringLiteral("/dev/quilora-inexistente");
    BalancaConfigService().saveOrUpdate(balanca);
}

} // namespace

class TstSplash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void primeiraPartidaVaiParaVinculacao();
    void destinoConformeAVinculacao_data();
    void destinoConformeAVinculacao();
    void servidorForaDoArSeguraAPartida();
    void semSenhaGuardadaVinculaDeNovo();
    void logoApareceAosPoucos();
    void logoNaFonteDoAplicativo();
    void logsAntigosApagados();

private:
    std::unique_ptr<ServidorTramaTeste> m_trama;
};

void TstSplash::initTestCase() {
    Theme::aplicar(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QString ausente;
    m_trama = ServidorTramaTeste::paraOsTestes(ausente);
    if (!m_trama) {
        QFAIL(qPrintable(ausente));
    }
}

void TstSplash::init() {
    m_trama->recriarEsquema();
    m_trama->executar("INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Teste')");
    m_trama->executar("INSERT INTO config_quilora_vinculacao (id_vinculacao) VALUES ('vinc-1')");
}

void TstSplash::cleanup() {
    g_tempos = SplashTempos{10ms, 50ms, 10ms, 50ms, 1000ms};
}

// An empty database: "Carregando...", "Verificando vinculação..." for its 2 s, then pairing,
// about 2.3 s after the start; the window is put in full screen on the way.
void TstSplash::primeiraPartidaVaiParaVinculacao() {
    g_tempos = SplashTempos{};
    Inicio inicio;
    QElapsedTimer relogio;
    relogio.start();
    inicio.abrir();
    QTRY_COMPARE_WITH_TIMEOUT(inicio.router->caminhoAtual(), QStringLiteral("/vincular/"), 20000);
    const qint64 decorrido = relogio.elapsed();
    // The waits are coarse timers, which Qt may fire up to 5 % early.
    QVERIFY2(decorrido >= 2300 * 95 / 100, qPrintable(QString::number(decorrido)));
    QCOMPARE(inicio.mensagens, (QStringList{QString(), QStringLiteral("Carregando..."),
                                            QStringLiteral("Verificando vinculação...")}));
    QVERIFY(inicio.janela.isFullScreen());
    QCOMPARE(inicio.router->tamanhoPilha(), 1);
}

enum class Caso { semBalanca, lojaTeste, naoVinculado, servidorNoAr, nuvemForaDoAr };
Q_DECLARE_METATYPE(Caso)

void TstSplash::destinoConformeAVinculacao_data() {
    QTest::addColumn<Caso>("caso");
    QTest::addColumn<QString>("destino");
    QTest::addColumn<bool>("vinculacaoMantida");
    QTest::newRow("vinculado sem balança configurada")
        << Caso::semBalanca << QStringLiteral("/configuracoes/") << true;
    QTest::newRow("loja teste") << Caso::lojaTeste << QStringLiteral("/pesagem/") << true;
    QTest::newRow("servidor diz que não está vinculado")
        << Caso::naoVinculado << QStringLiteral("/vincular/") << false;
    QTest::newRow("servidor local no ar")
        << Caso::servidorNoAr << QStringLiteral("/pesagem/") << true;
    QTest::newRow("nuvem inalcançável conta como vinculado")
        << Caso::nuvemForaDoAr << QStringLiteral("/pesagem/") << true;
}

// Only an explicit "not paired" sends the device to pairing (and forgets the record); a
// back-end that cannot be reached keeps it on weighing; weighing without a scale configuration
// opens the settings instead. No server dialog on any of these ways.
void TstSplash::destinoConformeAVinculacao() {
    QFETCH(Caso, caso);
    QFETCH(QString, destino);
    QFETCH(bool, vinculacaoMantida);
    Inicio inicio;
    switch (caso) {
    case Caso::semBalanca:
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
        break;
    case Caso::lojaTeste:
        salvarBalanca();
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                         QStringLiteral("vinc-1"), false);
        break;
    case Caso::naoVinculado:
        salvarBalanca();
        salvarVinculacao(VinculacaoAplicativoEnum::trama, m_trama->host(), m_trama->porta(),
                         QStringLiteral("vinc-desconhecida"));
        break;
    case Caso::servidorNoAr:
        salvarBalanca();
        salvarVinculacao(VinculacaoAplicativoEnum::trama, m_trama->host(), m_trama->porta());
        break;
    case Caso::nuvemForaDoAr:
        salvarBalanca();
        salvarVinculacao(VinculacaoAplicativoEnum::orbe, QStringLiteral("127.0.0.1"),
                         portaFechadaTeste(), QStringLiteral("vinc-1"), false);
        break;
    }
    VigiaDialogos vigia;
    inicio.abrir();
    QTRY_COMPARE_WITH_TIMEOUT(inicio.router->caminhoAtual(), destino, 20000);
    QCOMPARE(vigia.vistos, QStringList());
    QCOMPARE(inicio.router->tamanhoPilha(), 1);
    BancoLocal::fecharConexoes();
    QCOMPARE(VinculacaoService().getFirst().has_value(), vinculacaoMantida);
}

// The local server not answering holds the start in its dialog, which has no cancel button and
// closes only once a working address is saved; then weighing opens.
void TstSplash::servidorForaDoArSeguraAPartida() {
    Inicio inicio;
    salvarBalanca();
    salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"),
                     portaFechadaTeste());
    // The settings password the server accepted before: another address needs it.
    QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
    inicio.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("servidorConfigDialog")), 20000);
    auto *dialogo =
        qobject_cast<ServidorConfigDialog *>(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QVERIFY(dialogo);
    QVERIFY(!botao(dialogo, QStringLiteral("CANCELAR")));
    QTest::keyClick(dialogo, Qt::Key_Escape);
    QTest::qWait(200);
    QVERIFY(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QCOMPARE(inicio.router->caminhoAtual(), QStringLiteral("/"));

    // With a password kept, pairing again is not offered.
    QVERIFY(!botao(dialogo, QStringLiteral("VINCULAR NOVAMENTE")));

    dialogo->campoIp()->setText(m_trama->host());
    dialogo->campoPorta()->setText(m_trama->porta());
    dialogo->campoSenha()->setText(QStringLiteral("1234"));
    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(inicio.router->caminhoAtual(), QStringLiteral("/pesagem/"), 20000);
    BancoLocal::fecharConexoes();
    const auto vinculacao = VinculacaoService().getFirst();
    QVERIFY(vinculacao);
    QCOMPARE(vinculacao->host, std::optional<QString>(m_trama->host()));
    QCOMPARE(vinculacao->porta, std::optional<QString>(m_trama->porta()));
}

// Without a password kept on the station, the way to another server is pairing again: the start
// offers it and goes to the pairing screen, storing nothing.
void TstSplash::semSenhaGuardadaVinculaDeNovo() {
    Inicio inicio;
    salvarBalanca();
    const VinculacaoEntity vinculacao = salvarVinculacao(
        VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"), portaFechadaTeste());
    inicio.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAberto(QStringLiteral("servidorConfigDialog")), 20000);
    auto *dialogo =
        qobject_cast<ServidorConfigDialog *>(dialogoAberto(QStringLiteral("servidorConfigDialog")));
    QVERIFY(dialogo);
    // Another address is refused without a kept password.
    dialogo->campoIp()->setText(m_trama->host());
    dialogo->campoPorta()->setText(m_trama->porta());
    dialogo->campoSenha()->setText(QStringLiteral("1234"));
    QTest::mouseClick(botao(dialogo, QStringLiteral("SALVAR")), Qt::LeftButton);
    auto *erro = dialogo->findChild<QLabel *>(QStringLiteral("erroSenha"));
    QTRY_VERIFY(erro->isVisible());
    QCOMPARE(erro->text(), ServidorConfigDialog::mensagemSemSenha);
    QCOMPARE(inicio.router->caminhoAtual(), QStringLiteral("/"));

    QTest::mouseClick(botao(dialogo, QStringLiteral("VINCULAR NOVAMENTE")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(inicio.router->caminhoAtual(), QStringLiteral("/vincular/"), 10000);
    BancoLocal::fecharConexoes();
    QCOMPARE(VinculacaoService().getFirst(), std::optional<VinculacaoEntity>(vinculacao));
}

// Transparent at first, still transparent before its delay, opaque after the fade.
void TstSplash::logoApareceAosPoucos() {
    g_tempos = SplashTempos{10ms, 10000ms, 400ms, 300ms, 1000ms};
    Inicio inicio;
    SplashPage &pagina = inicio.abrir();
    const QPointer<SplashPage> guarda = &pagina;
    QCOMPARE(pagina.opacidadeLogo(), 0.0);
    QVERIFY(QTest::qWaitForWindowExposed(&inicio.janela));
    QTest::qWait(100);
    QCOMPARE(pagina.opacidadeLogo(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(pagina.opacidadeLogo(), 1.0, 10000);
    QVERIFY(guarda);
    QTRY_COMPARE_WITH_TIMEOUT(pagina.rotuloMensagem()->text(),
                              QStringLiteral("Verificando vinculação..."), 10000);
    QVERIFY(salvarCaptura(&inicio.janela, QStringLiteral("splash")));
}

// The logo's name is drawn in a font the application registers: an SVG font-family that is a
// list, or a family not installed, falls back to whatever the machine has.
void TstSplash::logoNaFonteDoAplicativo() {
    QFile logo(QStringLiteral(":/images/logo.svg"));
    QVERIFY(logo.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(logo.readAll());
    static const QRegularExpression familia(QStringLiteral("font-family=\"([^\"]*)\""));
    int textos = 0;
    for (const auto &m : familia.globalMatch(svg)) {
        ++textos;
        QVERIFY2(QFontDatabase::families().contains(m.captured(1)), qPrintable(m.captured(1)));
    }
    QVERIFY(textos > 0);
}

// Every start removes the log files older than ten days and keeps the recent ones.
void TstSplash::logsAntigosApagados() {
    Inicio inicio;
    const QString pasta = LogUtils::pastaLogs();
    QVERIFY(QDir().mkpath(pasta));
    const QDate hoje = QDate::currentDate();
    const QString antigo = pasta + LogUtils::nomeArquivo(hoje.addDays(-30));
    const QString recente = pasta + LogUtils::nomeArquivo(hoje.addDays(-1));
    for (const QString &caminho : {antigo, recente}) {
        QFile arquivo(caminho);
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.write("x");
        arquivo.flush();
        QVERIFY(arquivo.setFileTime(hoje.addDays(caminho == antigo ? -30 : -1).startOfDay(),
                                    QFileDevice::FileModificationTime));
        arquivo.close();
    }
    inicio.abrir();
    QTRY_COMPARE_WITH_TIMEOUT(inicio.router->caminhoAtual(), QStringLiteral("/vincular/"), 20000);
    QVERIFY(!QFile::exists(antigo));
    QVERIFY(QFile::exists(recente));
}

QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
