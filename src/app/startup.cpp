#include "startup.h"

#include "app/app_module.h"
#include "app/app_widget.h"
#include "app/sonda_tela.h"
#include "core/router.h"
#include "database/banco_local.h"
#include "plugins/plugin_manager.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "utils/process_info.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTextStream>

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

int executar(QuiloraApplication &app) {
    Theme::aplicar(app);
    PluginManager &plugins = PluginManager::getInstance();
    Q_UNUSED(plugins);

    // Landscape only and no system bars: a desktop window has neither, so nothing to ask here.

    try {
        BancoLocal().getDb();
    } catch (...) {
        const auto erro = std::current_exception();
        AsyncGuard::reportarErroNaoTratado(erro);
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QMessageBox::critical(nullptr, QStringLiteral("Quilora"),
                                  QStringLiteral("Não foi possível abrir o banco de dados de "
                                                 "configurações:\n%1")
                                      .arg(mensagemDoErro(erro)));
        }
        return 1;
    }

    AppWidget janela(std::make_unique<AppModule>());
    // Tests that drive the executable read the screen through it; absent otherwise.
    SondaTela::iniciarSeSolicitada(&janela.router(), &janela);
    AsyncGuard::iniciarSemAguardar(janela.router().navigate(QStringLiteral("/")));
    if (qEnvironmentVariableIntValue("QUILORA_BENCH_SAIR_AO_EXIBIR") == 1) {
        QObject::connect(&janela, &AppWidget::primeiraExibicao, &app, [&app] {
            QTextStream(stdout) << "rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
            app.quit();
        });
    }
    janela.show();
    return app.exec();
}

} // namespace Startup
