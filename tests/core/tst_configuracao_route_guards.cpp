#include "core/router.h"
#include "guards/configuracao_route_guards.h"
#include "logs/log_utils.h"
#include "records/balanca_config/balanca_config_service.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "widgets/toast.h"

#include <QElapsedTimer>
#include <QStackedWidget>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Another process's hold on the settings file (an installer's sqlite3, a second Quilora): a
// connection of its own, on a thread of its own, holding an exclusive lock for `duracao`.
class Bloqueador {
public:
    Bloqueador(const QString &arquivo, std::chrono::milliseconds duracao)
        : m_thread([this, caminho = arquivo.toStdString(), duracao] {
            sqlite3 *db = nullptr;
            sqlite3_open(caminho.c_str(), &db);
            m_ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            m_preso = true;
            std::this_thread::sleep_for(duracao);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            m_solto = true;
        }) {
        while (!m_preso) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~Bloqueador() { m_thread.join(); }

    bool ok() const { return m_ok; }
    bool solto() const { return m_solto; }

private:
    std::atomic<bool> m_ok{false};
    std::atomic<bool> m_preso{false};
    std::atomic<bool> m_solto{false};
    std::thread m_thread;
};

struct Resultado {
    bool pode = false;
    QString redirecionar;
};

QCoro::Task<Resultado> perguntar(std::shared_ptr<ConfiguracaoRouteGuards> guarda) {
    Resultado r;
    r.pode = co_await guarda->canActivate(QStringLiteral("/pesagem/"));
    r.redirecionar = guarda->redirectTo();
    co_return r;
}

void salvarBalanca() {
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    BalancaConfigService().saveOrUpdate(balanca);
}

} // namespace

class TstConfiguracaoRouteGuards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conformeORegistro_data();
    void conformeORegistro();
    void arquivoPresoPorUmMomentoEspera();
    void falhaDeLeituraMostraETentaDeNovo();
};

void TstConfiguracaoRouteGuards::conformeORegistro_data() {
    QTest::addColumn<QString>("registro");
    QTest::addColumn<bool>("pode");
    QTest::addColumn<QString>("redirecionar");
    QTest::newRow("balança gravada") << "gravado" << true << QString();
    QTest::newRow("nada gravado: configurações sem senha")
        << "nenhum" << false << ConfiguracaoRouteGuards::redirect;
    QTest::newRow("gravado mas ilegível: só com a senha")
        << "ilegivel" << false << ConfiguracaoRouteGuards::redirectSenha;
}

// Only "nothing stored" opens the settings without the password.
void TstConfiguracaoRouteGuards::conformeORegistro() {
    QFETCH(QString, registro);
    QFETCH(bool, pode);
    QFETCH(QString, redirecionar);
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    if (registro != QLatin1String("nenhum")) {
        salvarBalanca();
    }
    if (registro == QLatin1String("ilegivel")) {
        BancoLocal().getDb()->execute(QStringLiteral("UPDATE balanca_config SET parity = 'x'"));
    }
    auto guarda = std::make_shared<ConfiguracaoRouteGuards>(
        std::make_shared<BalancaConfigService>(), QPointer<Router>(), 10ms);
    const auto saida = rodar(perguntar(guarda));
    QVERIFY(saida.valor);
    const Resultado r = *saida.valor;
    QCOMPARE(r.pode, pode);
    if (!pode) {
        QCOMPARE(r.redirecionar, redirecionar);
    }
}

// A lock another process holds for a moment is waited for: the weighing opens as usual.
void TstConfiguracaoRouteGuards::arquivoPresoPorUmMomentoEspera() {
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    salvarBalanca();
    BancoLocal::fecharConexoes();
    Bloqueador bloqueador(BancoLocal::caminhoBanco(), 1500ms);
    QVERIFY(bloqueador.ok());
    auto guarda = std::make_shared<ConfiguracaoRouteGuards>(
        std::make_shared<BalancaConfigService>(), QPointer<Router>(), 10ms);
    QElapsedTimer relogio;
    relogio.start();
    const auto saida = rodar(perguntar(guarda));
    QVERIFY(saida.valor);
    QVERIFY(saida.valor->pode);
    QVERIFY2(relogio.elapsed() >= 1300, qPrintable(QString::number(relogio.elapsed())));
}

// A lock held longer than the wait: the guard says so on screen, logs it and tries again until
// the file can be read; it never takes the failure for "no scale settings" (which would open
// the settings without the password).
void TstConfiguracaoRouteGuards::falhaDeLeituraMostraETentaDeNovo() {
    PastaDadosTemporaria pasta;
    QVERIFY(pasta.isValid());
    salvarBalanca();
    BancoLocal::fecharConexoes();
    QStackedWidget janela;
    janela.resize(800, 600);
    janela.show();
    Toast::definirHost(&janela);
    Router router(&janela, std::make_unique<Module>());
    QStringList avisos;
    auto guarda = std::make_shared<ConfiguracaoRouteGuards>(
        std::make_shared<BalancaConfigService>(), QPointer<Router>(&router), 200ms);
    std::optional<Bloqueador> bloqueador;
    bloqueador.emplace(BancoLocal::caminhoBanco(),
                       std::chrono::milliseconds(Database::esperaBloqueioMs + 2500));
    QVERIFY(bloqueador->ok());
    QTimer vigia;
    connect(&vigia, &QTimer::timeout, this, [&] {
        if (Toast::atual() && avisos.isEmpty()) {
            avisos << Toast::atual()->text();
        }
    });
    vigia.start(20);
    const auto saida = rodar(perguntar(guarda), 30s);
    QVERIFY(saida.valor);
    QVERIFY(bloqueador->solto());
    QVERIFY(saida.valor->pode);
    QCOMPARE(avisos, QStringList{ConfiguracaoRouteGuards::mensagemFalhaLeitura});
    QFile log(LogUtils::pastaLogs() + LogUtils::nomeArquivo(QDate::currentDate()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Said in the station's words; SQLite's own text is the technical detail.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("em uso por outro programa")));
    Toast::definirHost(nullptr);
}

QTEST_MAIN(TstConfiguracaoRouteGuards)
#include "tst_configuracao_route_guards.moc"
