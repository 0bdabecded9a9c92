/*
 * Collects timestamped marks in one process-wide vector and appends them to the file as text, on
 * request or when the static register is destroyed at exit. The variable is read once, when the
 * first ativo() builds the register, so setting it later changes nothing.
 */
#include "marcas/marcas_tempo.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace MarcasTempo {

namespace {

struct Marca {
    Evento evento;
    qint64 ns;
    double valor;
};

// Kept until the process ends, then written out; reserved up front so that recording stays a
// store into memory.
struct Registro {
    std::string arquivo = qgetenv("QUILORA_BENCH_MARCAS").toStdString();
    std::vector<Marca> marcas;

    Registro() {
        if (!arquivo.empty()) {
            // Room for 1,048,576 marks; past that, push_back reallocates and the recording that
            // triggers it takes longer.
            marcas.reserve(1 << 20);
        }
    }
    ~Registro() { gravar(); }

    void gravar() {
        if (arquivo.empty() || marcas.empty()) {
            return;
        }
        if (std::FILE *f = std::fopen(arquivo.c_str(), "a")) {
            for (const Marca &m : marcas) {
                std::fprintf(f, "%c %lld %.6f\n", static_cast<char>(m.evento),
                             static_cast<long long>(m.ns), m.valor);
            }
            std::fclose(f);
        }
        // Keeps the destructor from appending the same marks again after an explicit gravar();
        // they are dropped even when the file could not be opened.
        marcas.clear();
    }
};

Registro &registro() {
    static Registro instancia;
    return instancia;
}

} // namespace

bool ativo() {
    static const bool ligado = !registro().arquivo.empty();
    return ligado;
}

void registrar(Evento evento, double valor) {
    Registro &r = registro();
    const auto agora = std::chrono::steady_clock::now().time_since_epoch();
    r.marcas.push_back(
        {evento, std::chrono::duration_cast<std::chrono::nanoseconds>(agora).count(), valor});
}

void gravar() {
    if (ativo()) {
        registro().gravar();
    }
}

} // namespace MarcasTempo
