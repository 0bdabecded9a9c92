// quilora-diagnostico detectar: finds the port, model and speed of the scale.
#include "comandos.h"

#include "scale/deteccao_balanca.h"
#include "scale/serial_plugin.h"
#include "utils/app_exception.h"

#include <cmath>

// Returns 0 only after a scale was found and printed. A wrong option, a failed port listing or a
// search without result writes one message to the error output and returns 1.
QCoro::Task<int> comandoDetectar(QStringList argumentos) {
    std::optional<QString> porta;
    std::chrono::milliseconds limite = DeteccaoBalanca::limitePadrao;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString &nome = argumentos[i];
        if (nome != QLatin1String("--porta") && nome != QLatin1String("--segundos")) {
            escreverErro(QStringLiteral("opção desconhecida: %1").arg(nome));
            co_return 1;
        }
        if (i + 1 >= argumentos.size()) {
            escreverErro(QStringLiteral("a opção %1 precisa de um valor").arg(nome));
            co_return 1;
        }
        // Moves i onto the value, so the loop's own increment then lands on the next option. The
        // bound check above has already made sure that a value exists.
        const QString valor = argumentos[++i];
        if (nome == QLatin1String("--porta")) {
            porta = valor;
            continue;
        }
        bool ok = false;
        const double segundos = valor.toDouble(&ok);
        if (!ok || !std::isfinite(segundos) || segundos <= 0 || segundos > 86400) {
            escreverErro(QStringLiteral("valor inválido para --segundos: %1").arg(valor));
            co_return 1;
        }
        // Fractions are kept to the millisecond: "1.5" gives 1500.
        limite = std::chrono::milliseconds(std::llround(segundos * 1000));
    }
    QStringList portas;
    // A port given by hand replaces the listing, so it is tried even when the system does not list
    // it.
    if (porta) {
        portas << *porta;
    } else {
        try {
            portas = SerialPlugin::instance().listarPortasDisponiveis();
        } catch (...) {
            escreverErro(mensagemDoErro(std::current_exception()));
            co_return 1;
        }
    }
    const DeteccaoBalanca::Resultado resultado = co_await DeteccaoBalanca::detectar(portas, limite);
    // Without a scale there may still be a text about an answer that was not understood. It tells
    // more than the general "not found" text, so it is preferred.
    if (!resultado.balanca) {
        escreverErro(resultado.respostaDesconhecida.isEmpty()
                         ? DeteccaoBalanca::textoNaoEncontrada()
                         : resultado.respostaDesconhecida);
        co_return 1;
    }
    const BalancaDetectada &b = *resultado.balanca;
    escreverLinha(QStringLiteral("balanca %1 %2 %3").arg(b.porta, b.modelo.nome()).arg(b.baudRate));
    co_return 0;
}
