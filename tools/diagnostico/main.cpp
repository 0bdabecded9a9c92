// quilora-diagnostico: checks of the scale (and later the printer) for installers.
#include "comandos.h"
#include "serial_plugin_extras.h"

#include "utils/app_exception.h"
#include "utils/async_guard.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Runs one command to its end and leaves its exit status in codigo. That points to a local of
// main, which stays valid because main remains in the event loop until the quit below. Exceptions
// a command lets through, such as the wrong options of imprimir-teste, are printed here and give
// 1.
QCoro::Task<> executar(const ComandoDiagnostico &comando, QStringList argumentos, int *codigo) {
    try {
        *codigo = co_await comando.executar(std::move(argumentos));
    } catch (...) {
        escreverErro(mensagemDoErro(std::current_exception()));
        *codigo = 1;
    }
    // Queued: the command may end before the event loop has started.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quilora-diagnostico"));

    const QString extras = qEnvironmentVariable(variavelPortasExtras);
    const QString pastas = qEnvironmentVariable(variavelPastasNomesEstaveis);
    // Has to come before a command asks for the port access. With just the extra ports set, the
    // standard folders stay in use. On Linux, where the separator is a colon,
    // "/dev/pts/3:/dev/pts/4" adds two ports.
    if (!extras.isEmpty() || !pastas.isEmpty()) {
        SerialPlugin::setInstance(std::make_unique<SerialPluginExtras>(
            extras.split(QDir::listSeparator(), Qt::SkipEmptyParts),
            pastas.isEmpty() ? SerialPluginImpl::pastasNomesEstaveisPadrao()
                             : pastas.split(QDir::listSeparator(), Qt::SkipEmptyParts)));
    }

    QStringList argumentos = app.arguments().mid(1);
    // Help shown for lack of a command goes to standard error with 1; help that was asked for goes
    // to standard output with 0.
    if (argumentos.isEmpty()) {
        std::fputs(ajudaDiagnostico().toUtf8().constData(), stderr);
        return 1;
    }
    const QString nome = argumentos.takeFirst();
    if (nome == QLatin1String("--help") || nome == QLatin1String("-h") ||
        nome == QLatin1String("ajuda")) {
        std::fputs(ajudaDiagnostico().toUtf8().constData(), stdout);
        return 0;
    }
    for (const ComandoDiagnostico &comando : comandosDiagnostico()) {
        if (comando.nome == nome) {
            // A --help anywhere after the command name wins: the general help is printed and the
            // command does not start.
            if (argumentos.contains(QLatin1String("--help"))) {
                std::fputs(ajudaDiagnostico().toUtf8().constData(), stdout);
                return 0;
            }
            int codigo = 1;
            AsyncGuard::iniciarSemAguardar(executar(comando, std::move(argumentos), &codigo));
            app.exec();
            return codigo;
        }
    }
    escreverErro(QStringLiteral("comando desconhecido: %1 (use --help)").arg(nome));
    return 1;
}
