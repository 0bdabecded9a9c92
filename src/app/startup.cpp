#include "startup.h"

#include "app/app_module.h"
#include "app/app_widget.h"
#include "app/aviso_supervisor.h"
#include "app/preparo_fontes.h"
#include "app/registro_estado.h"
#include "core/router.h"
#include "database/banco_local.h"
#ifdef QUILORA_INSTRUMENTACAO
#include "instrumentacao/instrumentacao.h"
#endif
#include "logs/log_utils.h"
#include "plugins/plugin_manager.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "utils/erro_sistema.h"
#include "utils/pasta_dados.h"
#include "utils/traducao_qt.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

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
#ifdef QUILORA_INSTRUMENTACAO
    // The screen probe of the tests and the benchmarks' hooks, each only when asked for.
    Instrumentacao::instalar(janela, janela.router());
#endif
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
    // The start screen takes the whole screen a moment after it shows: opened at the screen's
    // size already, the window is not laid out and painted a second time at another size.
    janela.ajustarATela(QGuiApplication::primaryScreen());
    janela.show();
    const int codigo = app.exec();
    ErroSistema::definirRegistro({});
    return codigo;
}

} // namespace Startup
