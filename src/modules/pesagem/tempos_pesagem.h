#pragma once

#include "scale/estabilizador_peso.h"
#include "scale/leitura_balanca.h"

#include <chrono>
#include <optional>

// The waits of the weighing loop. The defaults are the station's; tests register shorter ones
// above the weighing module.
struct TemposPesagem {
    // A paused loop looks again after this, unless it is resumed before.
    std::chrono::milliseconds pausa{1000};
    // After a monitor failure, before the next round.
    std::chrono::milliseconds esperaAposErro{2000};
    // With the automatic port: how long the detection status shows before the next round.
    std::chrono::milliseconds esperaDeteccao{2000};
    // The test store's simulated weighing: before the weight and before the next round.
    std::chrono::milliseconds esperaMock{2000};
    // A refused weighing's error status stays this long.
    std::chrono::milliseconds esperaErroPesagem{2000};
    // The reusable comanda's number must be confirmed within this.
    std::chrono::milliseconds limiteComanda{20000};
    // A plate waiting for an older plate's send, or a comanda wait, looks at the sale number
    // at least this often (a phase change wakes it sooner).
    std::chrono::milliseconds verificacaoComanda{1000};
    // A printer that cannot print (no paper, cover open, offline) is asked again after this,
    // while the plate waits on the scale.
    std::chrono::milliseconds verificacaoImpressora{2000};
    // A sale of the journal whose fate the back-end could not tell yet is asked about again
    // after this, until it answers.
    std::chrono::milliseconds repeticaoConsultaVenda{5000};
    // A stored sale of the journal stands for the plate still on the scale only this long after
    // it was sent: older, its plate is long gone.
    std::chrono::milliseconds validadeVendaAnterior{15 * 60 * 1000};
    // A failed load is tried again after this, for as long as it keeps failing.
    std::chrono::milliseconds repeticaoCarga{10000};
    EstabilizadorPeso::Tempos estabilizador{};
    // None: the cadence of the scale's stabilisation (500 ms for the old rule, 100 ms for
    // "Rápida").
    std::optional<std::chrono::milliseconds> periodoPolling;
};
