/*
 * Prints the serial ports that SerialPlugin lists, one per line, and returns 0 even when there are
 * none; an argument or a failed listing gives an error message and 1.
 */
#include "comandos.h"

#include "scale/serial_plugin.h"
#include "utils/app_exception.h"

QCoro::Task<int> comandoPortas(QStringList argumentos) {
    if (!argumentos.isEmpty()) {
        escreverErro(QStringLiteral("o comando portas não aceita opções: %1")
                         .arg(argumentos.join(QLatin1Char(' '))));
        co_return 1;
    }
    QStringList portas;
    try {
        portas = SerialPlugin::instance().listarPortasDisponiveis();
    } catch (...) {
        escreverErro(mensagemDoErro(std::current_exception()));
        co_return 1;
    }
    for (const QString &porta : portas) {
        escreverLinha(porta);
    }
    co_return 0;
}
