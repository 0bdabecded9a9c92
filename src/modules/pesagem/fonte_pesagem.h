#pragma once

#include "scale/balanca_config.h"
#include "scale/leitura_balanca.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// The one-shot end of a round of the weighing loop: the scale's error, the end of a simulated
// plate or the controller's disposal. The wake-up goes through the event loop, so it never
// resumes the loop from inside the monitor's own callback.
class ConclusaoMonitor : public QObject {
    Q_OBJECT

public:
    void concluir(std::exception_ptr erro = {});
    // Completes when concluded; raises the round's error, if any.
    QCoro::Task<> aguardar();

Q_SIGNALS:
    void concluiu();

private:
    bool m_concluido = false;
    std::exception_ptr m_erro;
};

// Where the weighing loop's weights come from, one round at a time: the scale on its serial port
// or the test store's simulated plates. The weighing module chooses it from the stored pairing;
// the loop never asks which one it has.
class FontePesagem {
public:
    struct Destino {
        // Each reading of the scale, for the stabiliser.
        std::function<void(double peso)> leitura;
        // Each answer of the scale with a weight, zero included (the station's status).
        std::function<void()> resposta;
        // A simulated plate, weighed at once: shown as weighed, never sold.
        std::function<void(double peso)> pratoSimulado;
        // Concluded when the round is over, with the scale's error if that ended it.
        ConclusaoMonitor *fim = nullptr;
    };

    virtual ~FontePesagem() = default;
    // Starts a round: completes once it runs (the scale's port open), or once the simulated
    // plate was played. Fails when the scale cannot be opened.
    virtual QCoro::Task<> abrir(BalancaConfig config, Destino destino, CoroutineScope &escopo) = 0;
    // Ends what the round opened; nothing when nothing is open.
    virtual void fechar() = 0;
};

// The scale on its serial port, through a monitor that runs until it fails.
class FontePesagemBalanca : public FontePesagem {
public:
    explicit FontePesagemBalanca(
        std::chrono::milliseconds periodoPolling = LeituraBalanca::periodoPolling);
    ~FontePesagemBalanca() override;

    QCoro::Task<> abrir(BalancaConfig config, Destino destino, CoroutineScope &escopo) override;
    void fechar() override;

private:
    std::chrono::milliseconds m_periodoPolling;
    std::unique_ptr<MonitorPesoSubscription> m_monitor;
};

// The test store: a plate of 0 to 499 g every round, `espera` after the round starts; the round
// ends `espera` later.
class FontePesagemSimulada : public FontePesagem {
public:
    explicit FontePesagemSimulada(std::chrono::milliseconds espera);

    QCoro::Task<> abrir(BalancaConfig config, Destino destino, CoroutineScope &escopo) override;
    void fechar() override {}

private:
    std::chrono::milliseconds m_espera;
};
