#pragma once

#include "balanca_config.h"
#include "dispositivo_serial.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class MonitorPesoSubscription;

// The request cycle of a polled scale and the two monitoring loops. All on the UI thread.
class LeituraBalanca {
public:
    // A weight in kilograms, 0.001 or more. Called without being awaited.
    using OnPeso = std::function<void(double peso)>;
    // A monitoring error and the stack trace it carries (empty when it carries none).
    using OnError = std::function<void(const std::exception_ptr &erro, const QString &trace)>;
    // An answer in the model's format with a weight, zero included: the scale is there.
    using OnResposta = std::function<void()>;

    // The request byte: ENQ, or EOT for the model that answers only to it; the only thing ever
    // sent to a scale.
    static char comandoLeitura(const BalancaConfig &config) {
        return config.modeloBalanca ? config.modeloBalanca->bytePedido() : EnumModeloBalanca::enq;
    }
    // Period of the polling monitor; the first reading comes one period after the start.
    static constexpr std::chrono::milliseconds periodoPolling{500};
    // Weights below this are never reported.
    static constexpr double pesoMinimo = 0.001;
    // Looks of `_realizaLeitura` after the first one.
    static constexpr int tentativasExtras = 4;
    // Answers in a row without any frame of the configured model after which the monitors
    // report that the scale speaks another format (instead of waiting on in silence).
    static constexpr int respostasSemFormato = 3;
    // Pause between looks at the rest of a frame already begun.
    static constexpr std::chrono::milliseconds pausaRestoQuadro{10};

    // Starts a monitor on the port of `config` (detected when it is "Automática"): waits
    // `config.sleep`, then listens when `config.leituraContinua`, otherwise polls. Fails, with the
    // port closed and released, when the port cannot be had, or with BalancaException (the
    // "leitura contínua" text) when a polled scale already sent bytes nobody asked for.
    // `timeoutMillis` is the reception time limit of listen mode (none: no limit).
    // `periodo` exists for tests; production uses `periodoPolling`.
    static QCoro::Task<std::unique_ptr<MonitorPesoSubscription>>
    monitorarPeso(BalancaConfig config, OnPeso onPeso, OnError onError,
                  std::optional<int> timeoutMillis = std::nullopt,
                  std::chrono::milliseconds periodo = periodoPolling);

    // Polls `dispositivo` (open, configured) every `periodo`, never two readings at once.
    // Instability is ignored; the first other error reaches `onError` once and stops the
    // polling (the port stays open until dispose).
    static std::unique_ptr<MonitorPesoSubscription>
    monitorarPesoPolling(const BalancaConfig &config,
                         std::unique_ptr<IDispositivoSerial> dispositivo, OnPeso onPeso,
                         OnError onError, std::chrono::milliseconds periodo = periodoPolling);

    // Parses every chunk of the port's reception stream. Instability is ignored, other parse
    // errors reach `onError` and listening goes on; a stream error (port error, time limit)
    // reaches `onError` and ends listening.
    static std::unique_ptr<MonitorPesoSubscription>
    monitorarPesoListen(const BalancaConfig &config,
                        std::unique_ptr<IDispositivoSerial> dispositivo, OnPeso onPeso,
                        OnError onError);

    // One polled reading: sends 0x05, waits for the answer and parses it (LayoutLeitura::all).
    // `dispositivo` must outlive the task.
    static QCoro::Task<double> _enviaComandoLeResposta(IDispositivoSerial &dispositivo,
                                                       BalancaConfig config);
    // Looks for the answer up to five times, each after `_configDelay`, and reads what is
    // waiting; an answer whose frame has not ended yet (the rest of it still on the line) is
    // waited for, up to `config.tempoLimite` after the request, and joined. Then flushes both
    // buffers. BalancaNoDataAvailableException when nothing came; the bytes as they are when
    // the frame did not end in time (the parser finds no frame in them).
    // `dispositivo` must outlive the task.
    static QCoro::Task<QByteArray> _realizaLeitura(IDispositivoSerial &dispositivo,
                                                   BalancaConfig config, int tentativas = 0);
    // Waits `config.sleep` milliseconds when it is above 0; otherwise returns at once.
    static QCoro::Task<> _configDelay(BalancaConfig config);
};

// Handle of a running monitor. Destroying it disposes it. Callbacks never run after dispose.
class MonitorPesoSubscription {
public:
    struct Estado;

    explicit MonitorPesoSubscription(std::shared_ptr<Estado> estado);
    ~MonitorPesoSubscription();

    MonitorPesoSubscription(const MonitorPesoSubscription &) = delete;
    MonitorPesoSubscription &operator=(const MonitorPesoSubscription &) = delete;

    // The port being monitored (closed after dispose).
    IDispositivoSerial &dispositivo() const;
    // Called for each answer from now on (the station's status follows the scale with it).
    void aoResponder(LeituraBalanca::OnResposta onResposta);
    // True in listen mode.
    bool escutando() const;
    // True while a polling monitor still reads or a listening one still listens.
    bool ativo() const;

    // Stops the timer, flushes and closes the port, ends the listening. Safe to call again,
    // after an error, and from inside `onPeso`/`onError`. The port object is released once no
    // reading in progress needs it any more.
    void dispose();

private:
    std::shared_ptr<Estado> m_estado;
};
