#pragma once

#include "scale/enum_estabilizacao.h"
#include "scale/enum_status_leitura.h"
#include "scale/leitura_peso.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Turns the stream of the scale's answers into semPeso / pesando / pesado and one stable weight,
// by the rule of `estabilizacao()`:
// - "Como a balança antiga": six equal weights in a row (exact comparison) give
//   `pesoEstavel(peso)` and `pesado`; answers marked moving and weights below 0.001 kg are not
//   reports at all, so an empty scale is silence.
// - "Rápida": equal weights (exact comparison: the frames already step in the scale's own
//   division) whose first and last readings are at least `faixaEstavel` (400 ms) apart, at least
//   three of them, give the stable weight; an answer marked moving restarts the run. Weights
//   below 0.001 kg or below the plate tare (`definirLimiteVazio`) say the scale is empty: two of
//   them in a row give `pesoEstavel(0)` and `semPeso` at once.
// Either way a weighed plate stays weighed until it is seen empty or no answer came for more than
// `semLeitura` (3000 ms), which also gives `pesoEstavel(0)` and `semPeso`: silence is the sign of
// a scale that stopped answering. The silence is checked while the status is not `semPeso`, when
// it may have become long enough, and at most every `verificacao` (200 ms).
class EstabilizadorPeso : public QObject {
    Q_OBJECT

public:
    using OnStatusChanged = std::function<QCoro::Task<>(EnumStatusLeitura status)>;

    // The production periods; tests may pass shorter ones.
    struct Tempos {
        std::chrono::milliseconds verificacao{200};
        std::chrono::milliseconds semLeitura{3000};
        // "Rápida": the least time between the first and the last of the equal readings.
        std::chrono::milliseconds faixaEstavel{400};
    };

    // "Como a balança antiga": reports needed after the first one to call a weight stable.
    static constexpr int leiturasIguaisNecessarias = 5;
    // "Rápida": the fewest equal readings, however slowly they come, and the empty answers in a
    // row that say the plate was lifted (one could be a plate jiggled as it is lifted).
    static constexpr int leiturasEstaveisMinimas = 3;
    static constexpr int leiturasVaziasNecessarias = 2;

    explicit EstabilizadorPeso(OnStatusChanged onStatusChanged, QObject *parent = nullptr);
    EstabilizadorPeso(OnStatusChanged onStatusChanged, Tempos tempos, QObject *parent = nullptr);
    ~EstabilizadorPeso() override;

    double peso() const { return m_peso; }
    EnumStatusLeitura status() const { return m_status; }
    int contador() const { return m_contador; }
    EnumEstabilizacao estabilizacao() const { return m_estabilizacao; }
    // The readings and the time between the first and the last of them that gave the last
    // stable weight ("Rápida"; the old rule leaves them at 0).
    int leiturasDoUltimoPeso() const { return m_leiturasDoUltimoPeso; }
    std::chrono::milliseconds faixaDoUltimoPeso() const { return m_faixaDoUltimoPeso; }

    // The rule from the next reading on; the run being counted starts again.
    void definirEstabilizacao(EnumEstabilizacao estabilizacao);
    // "Rápida": weights below this (the plate tare; 0 without one) are an empty scale, as are
    // those below 0.001 kg.
    void definirLimiteVazio(double limite) { m_limiteVazio = limite; }

    // One answer of the scale, by the rule of `estabilizacao()`.
    QCoro::Task<> verificarLeitura(LeituraPeso leitura);
    // One reported weight, by the old rule. Waits for the status callback (`pesando`) before
    // comparing.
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
    QCoro::Task<> verificarRapida(LeituraPeso leitura);
    // The scale was found empty: 0 to the listeners, then `semPeso`.
    QCoro::Task<> esvaziar();
    // A reading came: the silence is counted from now.
    void registrarLeitura();
    QCoro::Task<> verificarSilencio();
    // The next check, for when `semLeitura` will have passed since the last reading.
    void agendarVerificacao();

    OnStatusChanged m_onStatusChanged;
    Tempos m_tempos;
    double m_peso = 0;
    EnumStatusLeitura m_status = EnumStatusLeitura::semPeso;
    int m_contador = 0;
    EnumEstabilizacao m_estabilizacao = EnumEstabilizacao::rapida;
    double m_limiteVazio = 0;
    // "Rápida": when the run of equal readings began (none: no run, e.g. after a moving frame),
    // and the empty answers in a row.
    std::optional<std::chrono::steady_clock::time_point> m_inicioSequencia;
    int m_vazias = 0;
    int m_leiturasDoUltimoPeso = 0;
    std::chrono::milliseconds m_faixaDoUltimoPeso{0};
    bool m_descartado = false;
    // Monotonic: a change of the wall clock must not empty or freeze the scale.
    QElapsedTimer m_ultimaLeitura;
    QTimer m_verificacao;
};
