// The kiosk's supervision through the real executables: the systemd notifications quilora sends
// on a datagram socket of the test's own, the unit checked by systemd's own tool, and the
// build-tree kiosk wrapper restarting a hung (stopped) or crashed quilora.
#include "configuracao/configuracao_service.h"
#include "database/banco_local.h"
#include "pairing/empresa_teste.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/banco_teste.h"
#include "support/socket_notificacao.h"
#include "vinculacao/conclusao_vinculacao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Limits of every wait for the program: generous, sanitizer builds on a busy machine are slow.
constexpr int limiteInicio = 90000;

// The state letter of /proc/<pid>/stat ('T' stopped, 'Z' ended); empty when gone.
QChar estadoProcesso(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray linha = stat.readAll();
    const qsizetype fim = linha.lastIndexOf(')');
    return fim < 0 || fim + 2 >= linha.size() ? QChar() : QChar::fromLatin1(linha.at(fim + 2));
}

bool esperarEstado(qint64 pid, QChar estado, int limiteMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (estadoProcesso(pid) != estado) {
        if (t.elapsed() > limiteMs) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

// The processes whose parent is `pai` and whose program is the built quilora.
QList<qint64> quiloraFilhos(qint64 pai) {
    const QString programa = QFileInfo(QStringLiteral(QUILORA_BIN)).canonicalFilePath();
    QList<qint64> filhos;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &nome : pids) {
        bool numero = false;
        const qint64 pid = nome.toLongLong(&numero);
        if (!numero) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray linha = stat.readAll();
        const QList<QByteArray> campos = linha.mid(linha.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 1 && campos.at(1).toLongLong() == pai && campos.at(0) != "Z" &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == programa) {
            filhos << pid;
        }
    }
    return filhos;
}

// A station's data folder and home in one temporary folder: paired with the test store (its
// scale, printer and comandas settings, as the pairing screen stores them) so weighing shows,
// or left empty so the pairing screen waits for a person.
class Estacao {
public:
    explicit Estacao(bool pareada) {
        QDir(m_raiz.path()).mkpath(QStringLiteral("casa"));
        QDir(m_raiz.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(caminho(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
        if (pareada) {
            BancoLocal().getDb();
            auto balanca = std::make_shared<BalancaConfigService>();
            auto comandas = std::make_shared<ComandasConfigService>();
            auto impressora = std::make_shared<ImpressoraConfigService>();
            auto configuracao =
                std::make_shared<ConfiguracaoService>(balanca, comandas, impressora);
            ConclusaoVinculacao(std::make_shared<VinculacaoService>(), configuracao)
                .salvar(EmpresaTeste::dadosAplicativo());
        }
        BancoLocal::fecharConexoes();

        m_ambiente = QProcessEnvironment::systemEnvironment();
        for (const char *nome :
             {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "QUILORA_BATIMENTO",
              "QUILORA_QUIOSQUE", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
              "XDG_CACHE_HOME"}) {
            m_ambiente.remove(QLatin1String(nome));
        }
        m_ambiente.insert(QStringLiteral("QUILORA_DADOS"), m_dados.path());
        m_ambiente.insert(QStringLiteral("HOME"), caminho(QStringLiteral("casa")));
        // No user manager there: the wrapper runs its own loop whatever this machine has.
        m_ambiente.insert(QStringLiteral("XDG_RUNTIME_DIR"), caminho(QStringLiteral("run")));
        m_ambiente.insert(QStringLiteral("QUILORA_SONDA"), caminho(QStringLiteral("sonda")));
    }

    bool valida() const { return m_raiz.isValid() && m_dados.isValid(); }
    QString caminho(const QString &relativo) const { return m_raiz.filePath(relativo); }
    void definir(const QString &nome, const QString &valor) { m_ambiente.insert(nome, valor); }
    const QProcessEnvironment &ambiente() const { return m_ambiente; }

    // The route the screen probe of the running program answers; empty without an answer.
    QString rota() const {
        QLocalSocket socket;
        socket.connectToServer(caminho(QStringLiteral("sonda")));
        if (!socket.waitForConnected(5000)) {
            return {};
        }
        socket.write("estado\n");
        while (!socket.canReadLine() && socket.waitForReadyRead(10000)) {
        }
        const QJsonObject estado = QJsonDocument::fromJson(socket.readLine()).object();
        return estado.value(QStringLiteral("rota")).toString();
    }
    QString esperarRota(const std::function<bool(const QString &)> &condicao) const {
        QElapsedTimer t;
        t.start();
        QString atual;
        while (!condicao(atual = rota()) && t.elapsed() < limiteInicio) {
            QTest::qWait(100);
        }
        return atual;
    }

private:
    QTemporaryDir m_raiz;
    PastaDadosTemporaria m_dados;
    QProcessEnvironment m_ambiente;
};

// A process the test started, killed (stopped or not) when the test ends.
class Processo {
public:
    ~Processo() {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(30000);
        }
    }
    QProcess &operator*() { return m_p; }
    QProcess *operator->() { return &m_p; }

    // Quilora in `estacao` under systemd's notification socket and a watchdog of `watchdogMs`.
    bool iniciarSupervisionado(Estacao &estacao, const QString &socket, qint64 watchdogMs) {
        estacao.definir(QStringLiteral("NOTIFY_SOCKET"), socket);
        estacao.definir(QStringLiteral("WATCHDOG_USEC"), QString::number(watchdogMs * 1000));
        m_p.setProcessEnvironment(estacao.ambiente());
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(QStringLiteral(QUILORA_BIN), {});
        return m_p.waitForStarted();
    }

private:
    QProcess m_p;
};

} // namespace

class TstSupervisao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prontoNaPesagemEVivoPeloLacoDeEventos();
    void esperandoPessoaEstendeOInicioSemFicarPronto();
    void unidadeValidaParaOSystemd();
    void quiosqueReiniciaTravadoEQuebrado();
};

// READY=1 once weighing shows (the start extended until then), WATCHDOG=1 at half of
// WATCHDOG_USEC, and nothing while the event loop cannot run (SIGSTOP), again after SIGCONT.
void TstSupervisao::prontoNaPesagemEVivoPeloLacoDeEventos() {
    Estacao estacao(true);
    QVERIFY(estacao.valida());
    SocketNotificacao socket(estacao.caminho(QStringLiteral("notificacao")));
    QVERIFY(socket.valido());
    constexpr qint64 watchdogMs = 4000;
    Processo quilora;
    QVERIFY(quilora.iniciarSupervisionado(estacao, socket.caminho(), watchdogMs));

    QList<MensagemNotificacao> antes;
    const auto pronto = socket.esperar("READY=1", limiteInicio, &antes);
    QVERIFY2(pronto, "READY=1 never came");
    // Weighing shows at READY=1 (and stays: the test store weighs on its own).
    QCOMPARE(estacao.rota(), QStringLiteral("/pesagem/"));
    // Before it, the start was only extended, each time by the watchdog's interval.
    QVERIFY(!antes.isEmpty());
    for (const MensagemNotificacao &m : std::as_const(antes)) {
        QVERIFY2(m.texto == "WATCHDOG=1" || m.texto == "EXTEND_TIMEOUT_USEC=4000000",
                 m.texto.constData());
    }

    // The pings after READY=1: half the interval apart, never as much as the interval.
    QList<qint64> pings;
    while (pings.size() < 6) {
        const auto m = socket.proxima(3 * watchdogMs);
        QVERIFY2(m, "the pings stopped");
        QCOMPARE(m->texto, QByteArray("WATCHDOG=1"));
        pings << m->ms;
    }
    for (qsizetype i = 1; i < pings.size(); ++i) {
        const qint64 intervalo = pings.at(i) - pings.at(i - 1);
        QVERIFY2(intervalo >= watchdogMs / 2 * 8 / 10 && intervalo < watchdogMs * 9 / 10,
                 qPrintable(QStringLiteral("%1 ms between pings").arg(intervalo)));
    }

    // A loop that cannot run sends nothing: stopped for well over the interval.
    ::kill(pid_t(quilora->processId()), SIGSTOP);
    QVERIFY(esperarEstado(quilora->processId(), u'T'));
    socket.coletar(0); // what was sent before it stopped
    const QList<MensagemNotificacao> parado = socket.coletar(watchdogMs * 2);
    QCOMPARE(parado.size(), 0);
    QCOMPARE(estadoProcesso(quilora->processId()), u'T');
    ::kill(pid_t(quilora->processId()), SIGCONT);
    const auto retomado = socket.proxima(limiteInicio);
    QVERIFY2(retomado, "no ping after SIGCONT");
    QCOMPARE(retomado->texto, QByteArray("WATCHDOG=1"));
}

// A station on the pairing screen waits for a person: it never says READY=1, and it keeps
// extending the start from its loop, so systemd's start timeout does not end it.
void TstSupervisao::esperandoPessoaEstendeOInicioSemFicarPronto() {
    Estacao estacao(false);
    QVERIFY(estacao.valida());
    SocketNotificacao socket(estacao.caminho(QStringLiteral("notificacao")));
    QVERIFY(socket.valido());
    constexpr qint64 watchdogMs = 2000;
    Processo quilora;
    QVERIFY(quilora.iniciarSupervisionado(estacao, socket.caminho(), watchdogMs));
    QCOMPARE(estacao.esperarRota([](const QString &r) { return r == QLatin1String("/vincular/"); }),
             QStringLiteral("/vincular/"));

    const QList<MensagemNotificacao> mensagens = socket.coletar(watchdogMs * 3);
    qsizetype extensoes = 0;
    for (const MensagemNotificacao &m : mensagens) {
        QVERIFY2(!m.texto.split('\n').contains("READY=1"), "READY=1 on the pairing screen");
        extensoes += m.texto == "EXTEND_TIMEOUT_USEC=2000000" ? 1 : 0;
    }
    QVERIFY2(extensoes >= 3, qPrintable(QStringLiteral("%1 extensions").arg(extensoes)));
    QCOMPARE(estacao.rota(), QStringLiteral("/vincular/"));
}

// systemd's own check of the user unit as built here (it runs the quilora built beside it); a
// misspelt key in a copy shows the check does read the file.
void TstSupervisao::unidadeValidaParaOSystemd() {
    const QString analise = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    QVERIFY2(!analise.isEmpty(), "systemd-analyze is missing (Debian package systemd)");
    QTemporaryDir run;
    QVERIFY(run.isValid());
    const auto verificar = [&](const QString &unidade) {
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // The user manager's check needs a runtime folder, not a running manager.
        ambiente.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.path());
        p.setProcessEnvironment(ambiente);
        p.start(analise, {QStringLiteral("verify"), QStringLiteral("--user"),
                          QStringLiteral("--man=no"), unidade});
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()) +
                                                QString::fromUtf8(p.readAllStandardError()));
    };
    const auto [codigo, saida] = verificar(QStringLiteral(QUILORA_UNIDADE));
    QVERIFY2(codigo == 0 && saida.isEmpty(), qPrintable(saida));

    QFile original(QStringLiteral(QUILORA_UNIDADE));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray texto = original.readAll();
    QVERIFY(texto.contains("\nWatchdogSec=30\n"));
    texto.replace("\nWatchdogSec=", "\nWatchdogSeg=");
    QFile errada(run.filePath(QStringLiteral("quilora.service")));
    QVERIFY(errada.open(QIODevice::WriteOnly) && errada.write(texto) == texto.size());
    errada.close();
    const auto [codigoErrada, saidaErrada] = verificar(errada.fileName());
    Q_UNUSED(codigoErrada);
    QVERIFY2(saidaErrada.contains(QStringLiteral("WatchdogSeg")), qPrintable(saidaErrada));
}

// The wrapper without systemd: a Quilora that stops answering (SIGSTOP, which also ignores
// SIGTERM) is ended once its heartbeat is older than the limit and a new one runs within 60 s
// of the freeze, not long before the limit; one that dies is started again within 5 s.
void TstSupervisao::quiosqueReiniciaTravadoEQuebrado() {
    Estacao estacao(true);
    QVERIFY(estacao.valida());
    Processo quiosque;
    quiosque->setProcessEnvironment(estacao.ambiente());
    quiosque->setProcessChannelMode(QProcess::ForwardedChannels);
    quiosque->start(QStringLiteral(QUILORA_QUIOSQUE_BIN), {});
    QVERIFY(quiosque->waitForStarted());
    const qint64 wrapper = quiosque->processId();
    QList<qint64> vistos;
    auto terminar = qScopeGuard([&] {
        // The wrapper ends its Quilora on SIGTERM; a stopped one ignores it until SIGKILL.
        quiosque->terminate();
        quiosque->waitForFinished(30000);
        const QString programa = QFileInfo(QStringLiteral(QUILORA_BIN)).canonicalFilePath();
        for (const qint64 pid : std::as_const(vistos)) {
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() ==
                programa) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
    });

    const auto esperarNovo = [&](int limiteMs) -> qint64 {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limiteMs) {
            for (const qint64 pid : quiloraFilhos(wrapper)) {
                if (!vistos.contains(pid)) {
                    vistos << pid;
                    return pid;
                }
            }
            QTest::qWait(50);
        }
        return 0;
    };
    const qint64 primeiro = esperarNovo(limiteInicio);
    QVERIFY2(primeiro, "the wrapper started no quilora");
    QCOMPARE(estacao.esperarRota([](const QString &r) { return r == QLatin1String("/pesagem/"); }),
             QStringLiteral("/pesagem/"));
    // Quilora's own beat (the wrapper's touch leaves the file empty).
    const QStringList batimentos =
        QDir(estacao.caminho(QStringLiteral("run")))
            .entryList({QStringLiteral("quilora-batimento.*")}, QDir::Files);
    QCOMPARE(batimentos.size(), 1);
    QFile batimento(estacao.caminho(QStringLiteral("run/")) + batimentos.first());
    QTRY_VERIFY_WITH_TIMEOUT(batimento.size() > 0, 30000);

    ::kill(pid_t(primeiro), SIGSTOP);
    QElapsedTimer parado;
    parado.start();
    const qint64 segundo = esperarNovo(70000);
    const qint64 reinicio = parado.elapsed();
    QVERIFY2(segundo, "the stopped quilora was not replaced");
    QVERIFY2(reinicio < 60000, qPrintable(QStringLiteral("replaced after %1 ms").arg(reinicio)));
    // The beat came at most 5 s before the stop: not ended before 30 s of silence.
    QVERIFY2(reinicio > 24000, qPrintable(QStringLiteral("replaced after %1 ms").arg(reinicio)));
    QVERIFY(esperarEstado(primeiro, QChar()));

    ::kill(pid_t(segundo), SIGKILL);
    QElapsedTimer morto;
    morto.start();
    const qint64 terceiro = esperarNovo(10000);
    QVERIFY2(terceiro, "the killed quilora was not started again within 10 s");
    QVERIFY2(morto.elapsed() < 5000,
             qPrintable(QStringLiteral("started again after %1 ms").arg(morto.elapsed())));
    QCOMPARE(quiosque->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TstSupervisao)
#include "tst_supervisao.moc"
