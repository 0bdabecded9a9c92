#include "port_helper.h"

#include "balanca_exception.h"
#include "leitura_balanca.h"
#include "serial_plugin.h"
#include "serial_port_stream.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QObject>

namespace {

// The first event of a reception stream: a chunk (true) or an error (false). Announced from the
// event loop, never from inside the stream's own signal, so the awaiting coroutine may release
// the port as soon as it resumes.
class PrimeiroEvento : public QObject {
    Q_OBJECT

public:
    explicit PrimeiroEvento(SerialPortStream *stream) {
        connect(stream, &SerialPortStream::chunk, this, [this] { decidir(true); });
        connect(stream, &SerialPortStream::erro, this, [this] { decidir(false); });
    }

Q_SIGNALS:
    void decidido(bool chegouChunk);

private:
    void decidir(bool chegouChunk) {
        if (m_decidido) {
            return;
        }
        m_decidido = true;
        QMetaObject::invokeMethod(
            this, [this, chegouChunk] { Q_EMIT decidido(chegouChunk); }, Qt::QueuedConnection);
    }

    bool m_decidido = false;
};

QCoro::Task<> configurar(IDispositivoSerial &dispositivo, BalancaConfig config) {
    if (!config.parity || !config.stopBits) {
        throw BalancaException(QStringLiteral("Paridade e stop bits da balança não configurados."));
    }
    co_await dispositivo.configPort(config.baudRate, config.bits, config.parity->value(),
                                    config.stopBits->value());
}

// Whether the scale on a configured port answered; awaited at once, so the references live.
using Sondagem = QCoro::Task<bool> (*)(IDispositivoSerial &dispositivo,
                                       const BalancaConfig &config);

// The first listed port that opens and passes `sondagem` once configured. A failing probe counts
// as no answer; every probed port is closed and released before the next one is tried.
QCoro::Task<std::optional<QString>> sondarPortas(BalancaConfig config, Sondagem sondagem) {
    const QStringList nomes = SerialPlugin::instance().listarPortasDisponiveis();
    for (const QString &nome : nomes) {
        std::unique_ptr<IDispositivoSerial> dispositivo =
            SerialPlugin::instance().obterDispositivoPelaPlataforma(
                nome, PortHelper::tempoLimiteSondagemMillis);
        if (!dispositivo->garantirPortaAberta()) {
            dispositivo->dispose();
            continue;
        }
        bool respondeu = false;
        try {
            co_await configurar(*dispositivo, config);
            respondeu = co_await sondagem(*dispositivo, config);
        } catch (...) {
            respondeu = false;
        }
        dispositivo->portCloseAndDispose();
        if (respondeu) {
            co_return nome;
        }
    }
    co_return std::nullopt;
}

// Asks for the weight and looks for any byte after `config.sleep`.
QCoro::Task<bool> respondeAoPedido(IDispositivoSerial &dispositivo, const BalancaConfig &config) {
    dispositivo.write(QByteArray(1, LeituraBalanca::comandoLeitura(config)));
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max(config.sleep, 0)));
    co_return dispositivo.bytesAvailable() > 0;
}

// Listens: a scale in continuous mode sends by itself before the port's time limit.
QCoro::Task<bool> enviaSozinha(IDispositivoSerial &dispositivo, const BalancaConfig &) {
    SerialPortStream *stream = dispositivo.serialPortStream();
    PrimeiroEvento primeiro(stream);
    stream->listen();
    co_return co_await qCoro(&primeiro, &PrimeiroEvento::decidido);
}

} // namespace

QCoro::Task<std::unique_ptr<IDispositivoSerial>>
PortHelper::getPorta(BalancaConfig config, std::optional<int> timeoutMillis) {
    std::optional<QString> nome;
    if (config.portaAutomatica()) {
        if (config.leituraContinua) {
            nome = co_await getPortaAutomaticaListen(config);
        } else {
            nome = co_await getPortaAutomatica(config);
        }
    } else {
        nome = config.porta;
    }
    if (!nome || nome->isEmpty()) {
        throw LeituraBalancaErroPorta();
    }
    std::unique_ptr<IDispositivoSerial> dispositivo =
        SerialPlugin::instance().obterDispositivoPelaPlataforma(*nome, timeoutMillis);
    try {
        if (!dispositivo->garantirPortaAberta()) {
            throw LeituraBalancaErroPorta();
        }
        co_await configurar(*dispositivo, config);
    } catch (...) {
        dispositivo->portCloseAndDispose();
        throw;
    }
    co_return dispositivo;
}

QCoro::Task<std::optional<QString>> PortHelper::getPortaAutomatica(BalancaConfig config) {
    co_return co_await sondarPortas(config, respondeAoPedido);
}

QCoro::Task<std::optional<QString>> PortHelper::getPortaAutomaticaListen(BalancaConfig config) {
    co_return co_await sondarPortas(config, enviaSozinha);
}

#include "port_helper.moc"
