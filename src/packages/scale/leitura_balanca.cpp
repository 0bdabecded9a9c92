#include "leitura_balanca.h"

#include "balanca_exception.h"
#include "layout_leitura.h"
#include "montador_quadros.h"
#include "port_helper.h"
#include "serial_port_stream.h"

#include "marcas/marcas_tempo.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

// Shared between the handle and the readings and handlers in flight, so that a reading that
// resumes after dispose still finds its port object (closed, so it fails at once) and the
// flags that tell it to stay quiet.
struct MonitorPesoSubscription::Estado {
    BalancaConfig config;
    std::shared_ptr<IDispositivoSerial> dispositivo;
    LeituraBalanca::OnLeitura onLeitura;
    LeituraBalanca::OnError onError;
    LeituraBalanca::Cadencia cadencia;
    bool escutando = false;
    // Polling: the period's timer and the wait for the answer (both deleted later, either may be
    // the one whose tick is running), the flag that keeps two readings off the port, the looks
    // already made at this answer, and the last answer parsed with its weight (none: unstable),
    // so an unchanged answer is not parsed again.
    QTimer *timer = nullptr;
    QTimer *espera = nullptr;
    bool lendo = false;
    int tentativas = 0;
    // The answer read so far and when it was asked for: a frame cut across reads is joined.
    QByteArray resposta;
    QElapsedTimer desdePedido;
    QByteArray ultimaResposta;
    std::optional<double> ultimoPeso;
    // Answers in a row with no frame of the model (both modes).
    int semFormato = 0;
    // Listening: the subscription to the reception stream.
    QPointer<SerialPortStream> stream;
    QList<QMetaObject::Connection> conexoes;
    std::optional<MontadorQuadros> quadros;
    bool ativo = true;
    bool descartado = false;

    ~Estado() { pararTimer(); }

    void pararTimer() {
        for (QTimer **t : {&timer, &espera}) {
            if (*t) {
                (*t)->stop();
                (*t)->deleteLater();
                *t = nullptr;
            }
        }
    }

    void cancelarEscuta() {
        for (const auto &conexao : std::as_const(conexoes)) {
            QObject::disconnect(conexao);
        }
        conexoes.clear();
        if (stream) {
            stream->cancel();
        }
    }

    void reportarErro(const std::exception_ptr &erro) {
        // A copy: the handler may dispose and destroy the handle that holds this state.
        const auto callback = onError;
        if (callback) {
            callback(erro, stackTraceDoErro(erro));
        }
    }

    // Counts an answer that parsed as unstable: true once enough in a row held no frame of the
    // model at all (the caller reports the format error).
    bool outroFormato(const QByteArray &bytes) {
        const EnumModeloBalanca modelo = config.modeloBalanca.value_or(EnumModeloBalanca::toledo);
        if (LayoutLeitura::quadroReconhecido(bytes, modelo)) {
            semFormato = 0;
            return false;
        }
        return ++semFormato >= LeituraBalanca::respostasSemFormato;
    }

    std::exception_ptr erroFormato() const {
        const EnumModeloBalanca modelo = config.modeloBalanca.value_or(EnumModeloBalanca::toledo);
        return std::make_exception_ptr(
            BalancaException(TextosBalanca::formatoDiferente(modelo.displayText())));
    }

    void reportarLeitura(std::optional<double> peso) {
        const auto callback = onLeitura;
        if (callback) {
            callback(LeituraPeso{peso, std::chrono::steady_clock::now()});
        }
    }
};

namespace {

// The weights-only view of the answers: what the monitors reported before every answer was.
LeituraBalanca::OnLeitura somentePesos(LeituraBalanca::OnPeso onPeso) {
    return [onPeso = std::move(onPeso)](const LeituraPeso &leitura) {
        if (onPeso && leitura.peso && *leitura.peso >= LeituraBalanca::pesoMinimo) {
            onPeso(*leitura.peso);
        }
    };
}

// Largest answer that is waited on for its frame end; past it the answer is parsed as it is.
constexpr qsizetype respostaMaxima = 4096;

// How long after the request the rest of a begun frame is waited for: the scale's time limit,
// and never less than the looks for the first byte take.
std::chrono::milliseconds limiteResposta(const BalancaConfig &config) {
    const std::chrono::milliseconds olhadas =
        (LeituraBalanca::tentativasExtras + 1) *
        std::max(std::chrono::milliseconds(config.sleep), LeituraBalanca::pausaRestoQuadro);
    return std::max(std::chrono::milliseconds(std::max(config.tempoLimite, 0)), olhadas);
}

// An answer is complete when its last frame has ended, or when what came already gives a
// weight or a definite error (the rest of a second frame is not needed then).
bool respostaPronta(const QByteArray &resposta, const BalancaConfig &config) {
    if (resposta.size() >= respostaMaxima || !config.modeloBalanca ||
        !LayoutLeitura::quadroAberto(resposta, *config.modeloBalanca)) {
        return true;
    }
    try {
        LayoutLeitura::all(resposta, config);
    } catch (const LeituraBalancaPesoInstavelException &) {
        return false;
    } catch (const std::exception &) {
    }
    return true;
}

// The polling monitor's cycle, the same as `_enviaComandoLeResposta` without a coroutine or a
// timer made per reading: it runs twice a second all day, mostly on an empty scale. A tick sends
// the request and starts the wait; each end of the wait looks for the answer.
void falharLeitura(MonitorPesoSubscription::Estado &estado, std::exception_ptr erro) {
    estado.lendo = false;
    estado.ativo = false;
    estado.pararTimer();
    estado.reportarErro(erro);
}

void pedirPeso(const std::shared_ptr<MonitorPesoSubscription::Estado> &estado) {
    if (estado->descartado || !estado->ativo || estado->lendo) {
        return;
    }
    estado->lendo = true;
    estado->tentativas = 0;
    estado->resposta.clear();
    estado->desdePedido.start();
    try {
        estado->dispositivo->write(QByteArray(1, LeituraBalanca::comandoLeitura(estado->config)));
    } catch (const std::exception &) {
        falharLeitura(*estado, std::current_exception());
        return;
    }
    estado->espera->start(std::max(estado->config.sleep, 0));
}

void procurarResposta(const std::shared_ptr<MonitorPesoSubscription::Estado> &estado) {
    if (estado->descartado || !estado->lendo) {
        return;
    }
    std::optional<double> peso;
    try {
        IDispositivoSerial &dispositivo = *estado->dispositivo;
        const bool chegou = dispositivo.bytesAvailable() > 0;
        if (!chegou && estado->resposta.isEmpty()) {
            if (estado->tentativas >= LeituraBalanca::tentativasExtras) {
                throw BalancaNoDataAvailableException();
            }
            ++estado->tentativas;
            estado->espera->start(std::max(estado->config.sleep, 0));
            return;
        }
        if (chegou) {
            estado->resposta += dispositivo.read();
            MarcasTempo::marcar(MarcasTempo::Evento::leitura);
        }
        // A loaded machine may hand over the first part of a frame before its end has come.
        if (!respostaPronta(estado->resposta, estado->config) &&
            std::chrono::milliseconds(estado->desdePedido.elapsed()) <
                limiteResposta(estado->config)) {
            estado->espera->start(LeituraBalanca::pausaRestoQuadro);
            return;
        }
        QByteArray bytes;
        bytes.swap(estado->resposta);
        // Whatever came after the frame belongs to a cut one: keep it out of the next answer.
        dispositivo.flush();
        if (bytes != estado->ultimaResposta) {
            estado->ultimaResposta.clear();
            try {
                estado->ultimoPeso = LayoutLeitura::all(bytes, estado->config);
                estado->semFormato = 0;
            } catch (const LeituraBalancaPesoInstavelException &) {
                // Still moving, or a cut frame: the next tick asks again.
                estado->ultimoPeso.reset();
            }
            estado->ultimaResposta = bytes;
        }
        peso = estado->ultimoPeso;
        if (!peso && estado->outroFormato(bytes)) {
            estado->ultimaResposta.clear();
            falharLeitura(*estado, estado->erroFormato());
            return;
        }
    } catch (const std::exception &) {
        // A parse error leaves no remembered answer behind.
        estado->ultimaResposta.clear();
        falharLeitura(*estado, std::current_exception());
        return;
    }
    estado->lendo = false;
    if (peso) {
        MarcasTempo::marcar(MarcasTempo::Evento::peso, *peso);
    }
    // Moving or cut: still an answer, which the stabiliser tells from silence.
    estado->reportarLeitura(peso);
    // After the report: a listener that disposes the monitor on it sends no further request.
    if (estado->cadencia.aposResposta && estado->timer && estado->ativo && !estado->descartado) {
        // The next request a period after this one, or now when the answer took longer.
        const auto passou = std::chrono::milliseconds(estado->desdePedido.elapsed());
        estado->timer->start(
            std::max(std::chrono::milliseconds(0), estado->cadencia.periodo - passou));
    }
}

} // namespace

QCoro::Task<> LeituraBalanca::_configDelay(BalancaConfig config) {
    if (config.sleep > 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(config.sleep));
    }
}

QCoro::Task<QByteArray> LeituraBalanca::_realizaLeitura(IDispositivoSerial &dispositivo,
                                                        BalancaConfig config, int tentativas) {
    QElapsedTimer desdePedido;
    desdePedido.start();
    for (;; ++tentativas) {
        co_await _configDelay(config);
        if (dispositivo.bytesAvailable() > 0) {
            break;
        }
        if (tentativas >= tentativasExtras) {
            throw BalancaNoDataAvailableException();
        }
    }
    QByteArray resposta = dispositivo.read();
    MarcasTempo::marcar(MarcasTempo::Evento::leitura);
    // A loaded machine may hand over the first part of a frame before its end has come.
    while (!respostaPronta(resposta, config) &&
           std::chrono::milliseconds(desdePedido.elapsed()) < limiteResposta(config)) {
        co_await QCoro::sleepFor(pausaRestoQuadro);
        if (dispositivo.bytesAvailable() > 0) {
            resposta += dispositivo.read();
        }
    }
    // Whatever came after the frame belongs to a cut one: keep it out of the next answer.
    dispositivo.flush();
    co_return resposta;
}

QCoro::Task<double> LeituraBalanca::_enviaComandoLeResposta(IDispositivoSerial &dispositivo,
                                                            BalancaConfig config) {
    dispositivo.write(QByteArray(1, comandoLeitura(config)));
    const QByteArray bytes = co_await _realizaLeitura(dispositivo, config, 0);
    co_return LayoutLeitura::all(bytes, config);
}

LeituraBalanca::Cadencia
LeituraBalanca::cadencia(const BalancaConfig &config,
                         std::optional<std::chrono::milliseconds> periodo) {
    if (config.estabilizacao == EnumEstabilizacao::comoBalancaAntiga) {
        return {periodo.value_or(periodoPolling), false};
    }
    return {periodo.value_or(periodoPollingRapido), true};
}

QCoro::Task<std::unique_ptr<MonitorPesoSubscription>>
LeituraBalanca::monitorarPeso(BalancaConfig config, OnPeso onPeso, OnError onError,
                              std::optional<int> timeoutMillis,
                              std::optional<std::chrono::milliseconds> periodo) {
    return monitorarLeituras(std::move(config), somentePesos(std::move(onPeso)), std::move(onError),
                             timeoutMillis, periodo);
}

QCoro::Task<std::unique_ptr<MonitorPesoSubscription>>
LeituraBalanca::monitorarLeituras(BalancaConfig config, OnLeitura onLeitura, OnError onError,
                                  std::optional<int> timeoutMillis,
                                  std::optional<std::chrono::milliseconds> periodo) {
    std::unique_ptr<IDispositivoSerial> dispositivo =
        co_await PortHelper::getPorta(config, timeoutMillis);
    bool enviaSozinha = false;
    try {
        co_await _configDelay(config);
        if (!config.leituraContinua && dispositivo->bytesAvailable() > 0) {
            // Perhaps only the late answer to the last request of a monitor closed just before
            // (asked every 100 ms, one is often on its way): that comes once, while a scale that
            // sends by itself sends again within the settling time it had to show itself.
            dispositivo->flush();
            co_await QCoro::sleepFor(esperaEnvioProprio);
            enviaSozinha = dispositivo->bytesAvailable() > 0;
        }
    } catch (...) {
        dispositivo->portCloseAndDispose();
        throw;
    }
    if (enviaSozinha) {
        dispositivo->portCloseAndDispose();
        throw BalancaException(TextosBalanca::leituraContinua);
    }
    if (config.leituraContinua) {
        co_return monitorarLeiturasListen(config, std::move(dispositivo), std::move(onLeitura),
                                          std::move(onError));
    }
    co_return monitorarLeiturasPolling(config, std::move(dispositivo), std::move(onLeitura),
                                       std::move(onError), cadencia(config, periodo));
}

std::unique_ptr<MonitorPesoSubscription>
LeituraBalanca::monitorarPesoPolling(const BalancaConfig &config,
                                     std::unique_ptr<IDispositivoSerial> dispositivo, OnPeso onPeso,
                                     OnError onError, std::chrono::milliseconds periodo) {
    return monitorarLeiturasPolling(config, std::move(dispositivo), somentePesos(std::move(onPeso)),
                                    std::move(onError), Cadencia{periodo, false});
}

std::unique_ptr<MonitorPesoSubscription>
LeituraBalanca::monitorarLeiturasPolling(const BalancaConfig &config,
                                         std::unique_ptr<IDispositivoSerial> dispositivo,
                                         OnLeitura onLeitura, OnError onError, Cadencia cadencia) {
    auto estado = std::make_shared<MonitorPesoSubscription::Estado>();
    estado->config = config;
    estado->dispositivo = std::move(dispositivo);
    estado->onLeitura = std::move(onLeitura);
    estado->onError = std::move(onError);
    estado->cadencia = cadencia;
    estado->timer = new QTimer;
    estado->timer->setTimerType(Qt::PreciseTimer);
    // After the answer: each end of a reading starts the wait for the next request.
    estado->timer->setSingleShot(cadencia.aposResposta);
    estado->timer->setInterval(cadencia.periodo);
    // The wait between the request and each look at the answer (`config.sleep`; 0: the next turn
    // of the event loop).
    estado->espera = new QTimer;
    estado->espera->setSingleShot(true);
    estado->espera->setTimerType(Qt::PreciseTimer);
    estado->espera->setInterval(std::max(config.sleep, 0));
    const std::weak_ptr fraco(estado);
    QObject::connect(estado->timer, &QTimer::timeout, estado->timer, [fraco] {
        if (const auto atual = fraco.lock()) {
            pedirPeso(atual);
        }
    });
    QObject::connect(estado->espera, &QTimer::timeout, estado->espera, [fraco] {
        if (const auto atual = fraco.lock()) {
            procurarResposta(atual);
        }
    });
    estado->timer->start();
    return std::make_unique<MonitorPesoSubscription>(std::move(estado));
}

std::unique_ptr<MonitorPesoSubscription>
LeituraBalanca::monitorarPesoListen(const BalancaConfig &config,
                                    std::unique_ptr<IDispositivoSerial> dispositivo, OnPeso onPeso,
                                    OnError onError) {
    return monitorarLeiturasListen(config, std::move(dispositivo), somentePesos(std::move(onPeso)),
                                   std::move(onError));
}

std::unique_ptr<MonitorPesoSubscription>
LeituraBalanca::monitorarLeiturasListen(const BalancaConfig &config,
                                        std::unique_ptr<IDispositivoSerial> dispositivo,
                                        OnLeitura onLeitura, OnError onError) {
    auto estado = std::make_shared<MonitorPesoSubscription::Estado>();
    estado->config = config;
    estado->dispositivo = std::move(dispositivo);
    estado->onLeitura = std::move(onLeitura);
    estado->onError = std::move(onError);
    estado->escutando = true;
    // Without a model the parser reports the configuration error on the first frame end.
    estado->quadros.emplace(config.modeloBalanca.value_or(EnumModeloBalanca::toledo));
    auto subscription = std::make_unique<MonitorPesoSubscription>(estado);
    SerialPortStream *stream = nullptr;
    try {
        stream = estado->dispositivo->serialPortStream();
    } catch (...) {
        estado->dispositivo->portCloseAndDispose();
        estado->descartado = true;
        throw;
    }
    estado->stream = stream;
    const std::weak_ptr fraco(estado);
    estado->conexoes << QObject::connect(
        stream, &SerialPortStream::chunk, stream, [fraco](const QByteArray &bytes) {
            const auto atual = fraco.lock();
            if (!atual || atual->descartado || !atual->ativo) {
                return;
            }
            const QByteArray completos = atual->quadros->adicionar(bytes);
            if (completos.isEmpty()) {
                return;
            }
            double peso = 0;
            try {
                peso = LayoutLeitura::all(completos, atual->config);
                atual->semFormato = 0;
            } catch (const LeituraBalancaPesoInstavelException &) {
                if (atual->outroFormato(completos)) {
                    atual->semFormato = 0;
                    atual->reportarErro(atual->erroFormato());
                } else {
                    atual->reportarLeitura(std::nullopt);
                }
                return;
            } catch (const std::exception &) {
                atual->reportarErro(std::current_exception());
                return;
            }
            atual->reportarLeitura(peso);
        });
    estado->conexoes << QObject::connect(stream, &SerialPortStream::erro, stream,
                                         [fraco](const std::exception_ptr &erro) {
                                             const auto atual = fraco.lock();
                                             if (!atual || atual->descartado || !atual->ativo) {
                                                 return;
                                             }
                                             // Cancel on error: the listening ends first.
                                             atual->ativo = false;
                                             atual->cancelarEscuta();
                                             atual->reportarErro(erro);
                                         });
    // The stream ends when somebody closes the port: nothing more will come.
    estado->conexoes << QObject::connect(stream, &SerialPortStream::encerrado, stream, [fraco] {
        if (const auto atual = fraco.lock()) {
            atual->ativo = false;
        }
    });
    stream->listen();
    return subscription;
}

MonitorPesoSubscription::MonitorPesoSubscription(std::shared_ptr<Estado> estado)
    : m_estado(std::move(estado)) {}

MonitorPesoSubscription::~MonitorPesoSubscription() {
    dispose();
    // The handle may die inside one of its own stream's signals (an onError that drops it):
    // the port object, and the stream with it, goes once control is back in the event loop.
    if (auto *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [estado = std::move(m_estado)] {}, Qt::QueuedConnection);
    }
}

IDispositivoSerial &MonitorPesoSubscription::dispositivo() const {
    return *m_estado->dispositivo;
}

bool MonitorPesoSubscription::escutando() const {
    return m_estado->escutando;
}

bool MonitorPesoSubscription::ativo() const {
    return m_estado->ativo && !m_estado->descartado;
}

void MonitorPesoSubscription::dispose() {
    Estado &estado = *m_estado;
    if (estado.descartado) {
        return;
    }
    estado.descartado = true;
    estado.ativo = false;
    estado.pararTimer();
    // Disconnected before closing: closing ends the stream, which nobody needs to hear now.
    for (const auto &conexao : std::as_const(estado.conexoes)) {
        QObject::disconnect(conexao);
    }
    estado.conexoes.clear();
    if (estado.dispositivo->isOpen()) {
        estado.dispositivo->flush();
        estado.dispositivo->close();
    }
    if (estado.stream) {
        estado.stream->cancel();
    }
}
