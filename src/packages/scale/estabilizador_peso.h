#pragma once

#include "scale/enum_status_leitura.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Turns the stream of reported weights into semPeso / pesando / pesado and one stable weight.
// Six equal reports in a row (exact comparison) give `pesoEstavel(peso)` and `pesado`; a weighed
// plate stays weighed until no report came for more than `semLeitura` (3000 ms), which gives
// `pesoEstavel(0)` and `semPeso`. The silence is checked while the status is not `semPeso`, when
// it may have become long enough, and at most every `verificacao` (200 ms).
class EstabilizadorPeso : public QObject {
    Q_OBJECT

public:
    using OnStatusChanged = std::function<QCoro::Task<>(EnumStatusLeitura status)>;

    // The production periods; tests may pass shorter ones.
    struct Tempos {
        std::chrono::milliseconds verificacao{200};
        std::chrono::milliseconds semLeitura{3000};
    };

    // Reports needed after the first one to call a weight stable.
    static constexpr int leiturasIguaisNecessarias = 5;

    explicit EstabilizadorPeso(OnStatusChanged onStatusChanged, QObject *parent = nullptr);
    EstabilizadorPeso(OnStatusChanged onStatusChanged, Tempos tempos, QObject *parent = nullptr);
    ~EstabilizadorPeso() override;

    double peso() const { return m_peso; }
    EnumStatusLeitura status() const { return m_status; }
    int contador() const { return m_contador; }

    // One reported weight. Waits for the status callback (`pesando`) before comparing.
    QCoro::Task<> verificarPeso(double peso);
    // Sets the status, then waits for the status callback.
    QCoro::Task<> changeStatus(EnumStatusLeitura status);
    // Delivers `peso()` to the listeners of `pesoEstavel`, synchronously.
    void sendEvent();

    // Stops the check; afterwards nothing is reported and `verificarPeso` does nothing.
    void dispose();

Q_SIGNALS:
    // The stable weight, or 0 when the scale was found empty.
    void pesoEstavel(double peso);

private:
    QCoro::Task<> verificarSilencio();
    // The next check, for when `semLeitura` will have passed since the last reading.
    void agendarVerificacao();

    OnStatusChanged m_onStatusChanged;
    Tempos m_tempos;
    double m_peso = 0;
    EnumStatusLeitura m_status = EnumStatusLeitura::semPeso;
    int m_contador = 0;
    bool m_descartado = false;
    // Monotonic: a change of the wall clock must not empty or freeze the scale.
    QElapsedTimer m_ultimaLeitura;
    QTimer m_verificacao;
};
