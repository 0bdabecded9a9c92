#pragma once

#include "balanca_config.h"
#include "dispositivo_serial.h"
#include "leitura_peso.h"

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
    // Every answer: weights of any size (0 for an empty scale) and frames marked moving.
    using OnLeitura = std::function<void(const LeituraPeso &leitura)>;
    // A monitoring error and the stack trace it carries (empty when it carries none).
    using OnError = std::function<void(const std::exception_ptr &erro, const QString &trace)>;

    // The request byte: ENQ, or EOT for the model that answers only to it; the only thing ever
    // sent to a scale.
    static char comandoLeitura(const BalancaConfig &config) {
        return config.modeloBalanca ? config.modeloBalanca->bytePedido() : EnumModeloBalanca::enq;
    }
    // Period of the polling monitor for "Como a balança antiga"; the first reading comes one
    // period after the start.
    static constexpr std::chrono::milliseconds periodoPolling{500};
    // Shortest time between two requests for "Rápida": a frame takes a few milliseconds at
    // 9600 baud, so the scale's own `sleep` is what paces the cycle.
    static constexpr std::chrono::milliseconds periodoPollingRapido{100};

    // How a polling monitor paces its requests; never two at once either way.
    struct Cadencia {
        std::chrono::milliseconds periodo = periodoPolling;
        // false: a tick every `periodo`, skipped while a reading is in progress; true: the next
        // request `periodo` after the previous one, or at once when its answer took longer.
        bool aposResposta = false;
    };
    // The cadence of `config.estabilizacao`, with `periodo` instead of its own when given.
    static Cadencia cadencia(const BalancaConfig &config,
                             std::optional<std::chrono::milliseconds> periodo = std::nullopt);
    // Weights below this are never reported.
    static constexpr double pesoMinimo = 0.001;
    // Looks of `_realizaLeitura` after the first one.
    static constexpr int tentativasExtras = 4;
    // Answers in a row without any frame of the configured model after which the monitors
    // report that the scale speaks another format (instead of waiting on in silence).
    static constexpr int respostasSemFormato = 3;
    // When bytes nobody asked for wait on a polled scale's port at the start: how long, after
    // they are thrown away, more must come for the scale to count as one that sends by itself.
    static constexpr std::chrono::milliseconds esperaEnvioProprio{500};
    // Pause between looks at the rest of a frame already begun.
    static constexpr std::chrono::milliseconds pausaRestoQuadro{10};

    // Starts a monitor on the port of `config` (detected when it is "Automática"): waits
    // `config.sleep`, then listens when `config.leituraContinua`, otherwise polls. Fails, with the
    // port closed and released, when the port cannot be had, or with BalancaException (the
    // "leitura contínua" text) when a polled scale keeps sending bytes nobody asked for (what
    // came once is thrown away).
    // `timeoutMillis` is the reception time limit of listen mode (none: no limit). Polls at the
    // cadence of `config.estabilizacao`; `periodo` exists for tests.
    static QCoro::Task<std::unique_ptr<MonitorPesoSubscription>>
    monitorarPeso(BalancaConfig config, OnPeso onPeso, OnError onError,
                  std::optional<int> timeoutMillis = std::nullopt,
                  std::optional<std::chrono::milliseconds> periodo = std::nullopt);
    // The same, handing over every answer (see OnLeitura) instead of the weights only.
    static QCoro::Task<std::unique_ptr<MonitorPesoSubscription>>
    monitorarLeituras(BalancaConfig config, OnLeitura onLeitura, OnError onError,
                      std::optional<int> timeoutMillis = std::nullopt,
                      std::optional<std::chrono::milliseconds> periodo = std::nullopt);

    // Polls `dispositivo` (open, configured) every `periodo`, never two readings at once.
    // Instability is ignored; the first other error reaches `onError` once and stops the
    // polling (the port stays open until dispose).
    static std::unique_ptr<MonitorPesoSubscription>
    monitorarPesoPolling(const BalancaConfig &config,
                         std::unique_ptr<IDispositivoSerial> dispositivo, OnPeso onPeso,
                         OnError onError, std::chrono::milliseconds periodo = periodoPolling);
    // Polls at `cadencia`, handing over every answer.
    static std::unique_ptr<MonitorPesoSubscription>
    monitorarLeiturasPolling(const BalancaConfig &config,
                             std::unique_ptr<IDispositivoSerial> dispositivo, OnLeitura onLeitura,
                             OnError onError, Cadencia cadencia);

    // Parses every chunk of the port's reception stream. Instability is ignored, other parse
    // errors reach `onError` and listening goes on; a stream error (port error, time limit)
    // reaches `onError` and ends listening.
    static std::unique_ptr<MonitorPesoSubscription>
    monitorarPesoListen(const BalancaConfig &config,
                        std::unique_ptr<IDispositivoSerial> dispositivo, OnPeso onPeso,
                        OnError onError);
    // Listens, handing over every answer: the scale's own pace.
    static std::unique_ptr<MonitorPesoSubscription>
    monitorarLeiturasListen(const BalancaConfig &config,
                            std::unique_ptr<IDispositivoSerial> dispositivo, OnLeitura onLeitura,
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
