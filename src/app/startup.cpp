#include "startup.h"

#include "app/app_module.h"
#include "app/app_widget.h"
#include "app/aviso_supervisor.h"
#include "app/estacao_frota.h"
#include "app/preparo_fontes.h"
#include "app/registro_estado.h"
#include "app/sonda_tela.h"
#include "core/router.h"
#include "database/banco_local.h"
#include "logs/log_utils.h"
#include "plugins/plugin_manager.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "utils/erro_sistema.h"
#include "utils/pasta_dados.h"
#include "utils/process_info.h"
#include "utils/traducao_qt.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace {

// The benchmarks' measurement of a start through the real routes (QUILORA_BENCH_PESAGEM=S or
// A+S): the wall-clock time of the start screen's first paint and of the weighing screen's, the
// designed pauses between them as they lasted, then the CPU time of the S seconds that follow
// the first A on the weighing screen and the resident memory at their end; then the program
// leaves. Nothing else changes.
class MedicaoBench : public QObject {
public:
    MedicaoBench(std::chrono::milliseconds assentar, std::chrono::milliseconds naPesagem,
                 QObject *parent)
        : QObject(parent)
        , m_assentar(assentar)
        , m_naPesagem(naPesagem) {
        qApp->installEventFilter(this);
        // A start that never reaches the weighing screen still ends.
        QTimer::singleShot(m_assentar + m_naPesagem + std::chrono::seconds(60), this, [] {
            QTextStream(stdout) << "erro=pesagem_nao_exibida" << Qt::endl;
            qApp->exit(3);
        });
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (evento->type() != QEvent::Paint) {
            return false;
        }
        const QString nome = objeto->objectName();
        if (m_splashNs == 0 && nome == QLatin1String("splashPage")) {
            m_splashNs = ProcessInfo::relogioNs();
        } else if (nome == QLatin1String("pesagemPage")) {
            m_pesagemNs = ProcessInfo::relogioNs();
            m_pausas = ProcessInfo::pausas();
            qApp->removeEventFilter(this);
            QTimer::singleShot(m_assentar, this, [this] {
                m_cpuInicio = ProcessInfo::cpuMs();
                QTimer::singleShot(m_naPesagem, this, [this] { concluir(); });
            });
        }
        return false;
    }

private:
    void concluir() {
        QTextStream(stdout)
            << "splash_ns=" << m_splashNs << " pesagem_ns=" << m_pesagemNs << " pausas_ms="
            << std::chrono::duration_cast<std::chrono::milliseconds>(m_pausas).count()
            << " cpu_ms=" << qRound64(ProcessInfo::cpuMs() - m_cpuInicio)
            << " rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
        // exit, not quit: Qt's quit first asks the windows to close, which a kiosk refuses.
        qApp->exit(0);
    }

    std::chrono::milliseconds m_assentar;
    std::chrono::milliseconds m_naPesagem;
    long long m_splashNs = 0;
    long long m_pesagemNs = 0;
    std::chrono::nanoseconds m_pausas{0};
    double m_cpuInicio = 0;
};

} // namespace

QuiloraApplication::QuiloraApplication(int &argc, char **argv)
    : QApplication(argc, argv) {
    // The application name names the platform's data folder (PastaDados): no organisation and a
    // lower-case name give ~/.local/share/quilora and %APPDATA%\quilora.
    setApplicationName(QStringLiteral("quilora"));
    setApplicationDisplayName(QStringLiteral("Quilora"));
    setApplicationVersion(QStringLiteral(QUILORA_VERSAO));
}

bool QuiloraApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        AsyncGuard::reportarErroNaoTratado(std::current_exception());
        return false;
    }
}

namespace Startup {

int executar(QuiloraApplication &app, PreparoFontes &fontes) {
    // A system failure is shown in the station's words; its technical text goes to the log. It
    // may be made on a worker (a USB print): the log is written from the UI thread.
    ErroSistema::definirRegistro([&app](const QString &mensagem, const QString &detalhe) {
        // The installer's console gets it at once, also when the program cannot go on.
        qWarning().noquote() << QStringLiteral("Detalhe técnico:") << detalhe;
        QMetaObject::invokeMethod(
            &app,
            [mensagem, detalhe] {
                AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(
                    mensagem + QStringLiteral(" [detalhe técnico: ") + detalhe + QLatin1Char(']'),
                    QString()));
            },
            Qt::QueuedConnection);
    });
    if (!TraducaoQt::instalar(app)) {
        // Not fatal: Qt's own texts (network errors, standard buttons) then come in English.
        AsyncGuard::iniciarSemAguardar(
            LogUtils::saveLog(QStringLiteral("Tradução do Qt para português não encontrada: %1")
                                  .arg(TraducaoQt::arquivo()),
                              QString()));
    }
    PluginManager &plugins = PluginManager::getInstance();
    Q_UNUSED(plugins);

    // Landscape only and no system bars: a desktop window has neither, so nothing to ask here.

    try {
        BancoLocal().getDb();
    } catch (...) {
        const auto erro = std::current_exception();
        AsyncGuard::reportarErroNaoTratado(erro);
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            fontes.aguardar();
            Theme::aplicar(app);
            QMessageBox::critical(nullptr, QStringLiteral("Quilora"),
                                  QStringLiteral("Não foi possível abrir o banco de dados de "
                                                 "configurações:\n%1")
                                      .arg(mensagemDoErro(erro)));
        }
        return 1;
    }

    // The first use of a font: the registered ones, the style sheet.
    fontes.aguardar();
    Theme::aplicar(app);

    AppWidget janela(std::make_unique<AppModule>());
    // Tests that drive the executable read the screen through it; absent otherwise.
    SondaTela::iniciarSeSolicitada(&janela.router(), &janela);
    // The fleet benchmark's sales log and card reader; absent otherwise.
    EstacaoFrota::iniciarSeSolicitada(&janela);
    // The supervisor (systemd or the kiosk wrapper) hears from the event loop; the station is
    // up once weighing shows, at whichever route (after a pairing it is "/vincular/vinculacao/").
    auto *supervisor = new AvisoSupervisor(&janela);
    QObject::connect(&janela.router(), &Router::pilhaMudou, supervisor, [&janela, supervisor] {
        const QWidget *pagina = janela.router().paginaAtual();
        if (pagina && pagina->objectName() == QLatin1String("pesagemPage")) {
            // Once the page just made current has been shown by the loop.
            QTimer::singleShot(0, supervisor, &AvisoSupervisor::pronto);
        }
    });
    // The station's health in the data folder (the settings database made the folder).
    const int intervaloEstado = qEnvironmentVariableIntValue(RegistroEstado::variavelIntervalo);
    RegistroEstado registroEstado(PastaDados::caminho(), &janela.router(),
                                  intervaloEstado > 0
                                      ? std::chrono::milliseconds(intervaloEstado)
                                      : std::chrono::milliseconds(RegistroEstado::intervaloPadrao));
    AsyncGuard::iniciarSemAguardar(janela.router().navegar(QStringLiteral("/")));
    if (qEnvironmentVariableIntValue("QUILORA_BENCH_SAIR_AO_EXIBIR") == 1) {
        QObject::connect(&janela, &AppWidget::primeiraExibicao, &app, [&app] {
            QTextStream(stdout) << "rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
            app.exit(0);
        });
    }
    if (qEnvironmentVariableIsSet("QUILORA_BENCH_PESAGEM")) {
        const QStringList partes = qEnvironmentVariable("QUILORA_BENCH_PESAGEM").split(u'+');
        const auto ms = [](const QString &segundos) {
            return std::chrono::milliseconds(qRound64(segundos.toDouble() * 1000));
        };
        new MedicaoBench(partes.size() > 1 ? ms(partes.first()) : std::chrono::milliseconds(0),
                         ms(partes.last()), &janela);
    }
    // The start screen takes the whole screen a moment after it shows: opened at the screen's
    // size already, the window is not laid out and painted a second time at another size.
    janela.ajustarATela(QGuiApplication::primaryScreen());
    janela.show();
    const int codigo = app.exec();
    ErroSistema::definirRegistro({});
    return codigo;
}

} // namespace Startup
