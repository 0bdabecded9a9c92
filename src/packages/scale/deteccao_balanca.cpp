/*
 * Searches the given ports for a scale by opening each one at every speed, listening, then asking,
 * and matching the bytes received with the known models. The first match ends the search. Each
 * probe uses its own device and closes it before the next begins, and a failed probe does not stop
 * the others.
 */
#include "deteccao_balanca.h"

#include "layout_leitura.h"
#include "serial_plugin.h"

#include <QCoroTimer>
#include <QElapsedTimer>

namespace {

// Silence is ruled out before the parser is asked, so no bytes can never name a model.
bool temQuadroDe(const QByteArray &bytes, EnumModeloBalanca modelo) {
    return !bytes.isEmpty() && LayoutLeitura::quadroReconhecido(bytes, modelo);
}

} // namespace

const QList<int> &DeteccaoBalanca::velocidades() {
    static const QList<int> lista{9600, 4800, 2400, 19200};
    return lista;
}

QString DeteccaoBalanca::textoNaoEncontrada() {
    return QStringLiteral("Nenhuma balança encontrada. Verifique se a balança está ligada e "
                          "conectada.");
}

std::optional<EnumModeloBalanca> DeteccaoBalanca::modeloDasRespostas(const QByteArray &bytes,
                                                                     std::optional<char> pedido) {
    for (const EnumModeloBalanca &modelo : EnumModeloBalanca::values()) {
        // With a request byte, only models asked by that byte are candidates; without one, all are
        // tried.
        if (pedido && modelo.bytePedido() != *pedido) {
            continue;
        }
        if (temQuadroDe(bytes, modelo)) {
            return modelo;
        }
    }
    return std::nullopt;
}

// The parameters are taken by value because the coroutine still uses them after it suspends, when
// the caller's own objects may be gone.
QCoro::Task<DeteccaoBalanca::Resultado>
DeteccaoBalanca::detectar(QStringList portas, std::chrono::milliseconds limite) {
    Resultado resultado;
    QElapsedTimer relogio;
    relogio.start();
    const auto esgotado = [&] { return relogio.elapsed() >= limite.count(); };
    for (const QString &nome : portas) {
        for (const int velocidade : velocidades()) {
            // Checked only between probes, so one already running finishes and the search can pass
            // the limit by that much. At about 5.2 s for a silent port (4 speeds of 1.3 s), 60 s
            // covers some eleven ports.
            if (esgotado()) {
                co_return resultado;
            }
            // A new device for each speed, because the one before was disposed and cannot be used
            // again.
            std::unique_ptr<IDispositivoSerial> dispositivo =
                SerialPlugin::instance().obterDispositivoPelaPlataforma(nome, std::nullopt);
            if (!dispositivo->garantirPortaAberta()) {
                dispositivo->dispose();
                // A port that does not open does not open at another speed either.
                break;
            }
            std::optional<BalancaDetectada> achada;
            // Declared outside the try, so an answer already noted still counts if a later step
            // throws.
            bool respondeu = false;
            try {
                co_await dispositivo->configPort(velocidade, 8, EnumParity::none,
                                                 EnumStopBits::one);
                // Drops what arrived during the settling pause, so only bytes received at the new
                // settings are judged.
                dispositivo->flush();
                // A continuously sending scale speaks first.
                co_await QCoro::sleepFor(espera);
                QByteArray recebido = dispositivo->read();
                if (!recebido.isEmpty()) {
                    respondeu = true;
                    if (const auto modelo = modeloDasRespostas(recebido, std::nullopt)) {
                        achada = BalancaDetectada{nome, *modelo, velocidade, true};
                    }
                }
                for (const char pedido : {EnumModeloBalanca::enq, EnumModeloBalanca::eot}) {
                    // Any bytes end the asking, even unreadable ones: a line that already speaks
                    // is tried again at the next speed, not with another request.
                    if (achada || respondeu) {
                        break;
                    }
                    dispositivo->flush();
                    dispositivo->write(QByteArray(1, pedido));
                    co_await QCoro::sleepFor(espera);
                    recebido = dispositivo->read();
                    if (recebido.isEmpty()) {
                        continue;
                    }
                    respondeu = true;
                    if (const auto modelo = modeloDasRespostas(recebido, pedido)) {
                        achada = BalancaDetectada{nome, *modelo, velocidade, false};
                    }
                }
            } catch (...) {
                // A probe that fails only skips this port and speed.
            }
            // Reached after a failure too, so the port is free before the next speed, or the
            // caller, opens it.
            dispositivo->portCloseAndDispose();
            if (achada) {
                resultado.balanca = achada;
                // Unreadable bytes at 9600 may have left a message that a match at 4800 makes
                // untrue.
                resultado.respostaDesconhecida.clear();
                co_return resultado;
            }
            // Only the first port that gave unreadable bytes is named; the search goes on, as
            // another speed or port may still match.
            if (respondeu && resultado.respostaDesconhecida.isEmpty()) {
                resultado.respostaDesconhecida =
                    QStringLiteral("A balança respondeu na porta %1, mas em nenhum formato "
                                   "conhecido.")
                        .arg(nome);
            }
        }
    }
    co_return resultado;
}
