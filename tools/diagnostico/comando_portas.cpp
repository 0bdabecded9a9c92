/*
 * Prints the serial ports found by the SerialPlugin instance, one per line, and ends with 1 if
 * given arguments or if listing fails. An empty list prints nothing and still ends with 0.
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
    QList<PortaSerialListada> portas;
    try {
        portas = SerialPlugin::instance().listarPortas();
    } catch (...) {
        escreverErro(mensagemDoErro(std::current_exception()));
        co_return 1;
    }
    // The name to configure comes first; the system's name, when another, beside it.
    for (const PortaSerialListada &porta : portas) {
        escreverLinha(porta.porta == porta.nomeSistema
                          ? porta.porta
                          : QStringLiteral("%1 (%2)").arg(porta.porta, porta.nomeSistema));
    }
    co_return 0;
}
