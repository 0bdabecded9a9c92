#pragma once

class QWidget;

// The benchmarks' measurements of a start; each leaves the program once it has its figures.
// Nothing else changes; without their variables nothing of them exists.
// - QUILORA_BENCH_SAIR_AO_EXIBIR=1: the resident memory once the main window is first on
//   screen ("rss_kb=<KiB>").
// - QUILORA_BENCH_PESAGEM=S (or A+S): a start through the real routes: the wall-clock time of
//   the start screen's first paint and of the weighing screen's, the designed pauses between
//   them as they lasted, then the CPU time of the S seconds that follow the first A on the
//   weighing screen and the resident memory at their end.
namespace MedicaoInicio {

// Starts the measurements the environment asks for, on the main window `janela`.
void iniciarSeSolicitada(QWidget &janela);

} // namespace MedicaoInicio
