#pragma once

// A measuring hook for the benchmarks. With QUILORA_BENCH_MARCAS naming a file when the process
// starts, the weighing loop records the moments a scale answer is read, the weight it gave and the
// weighing screen's paints with the weight they show and whether they show it ready for a plate;
// the list is written to that file when the process ends, one "<event> <monotonic ns> <value>"
// line each. Unset, every call is one test of a flag read once. UI thread only.
// A build without the instrumentation (QUILORA_INSTRUMENTACAO off, so the marks' library does not
// define QUILORA_MARCAS_TEMPO) records nothing: the calls are empty here and compile to nothing.
namespace MarcasTempo {

enum class Evento : char {
    // A scale answer was read from the port (value 0).
    leitura = 'L',
    // The weight parsed from the answer read last.
    peso = 'P',
    // The weighing screen was painted showing this weight (0: none).
    pintura = 'T',
    // That paint showed "COLOQUE O PRATO NA BALANÇA": ready for the next plate (value 0).
    pronta = 'C',
};

#ifdef QUILORA_MARCAS_TEMPO

bool ativo();
void registrar(Evento evento, double valor);
// Appends what was recorded so far to the file now (a benchmark that reads it before exiting).
void gravar();

inline void marcar(Evento evento, double valor = 0) {
    if (ativo()) {
        registrar(evento, valor);
    }
}

#else

constexpr bool ativo() {
    return false;
}
constexpr void marcar(Evento, double = 0) {}

#endif

} // namespace MarcasTempo
