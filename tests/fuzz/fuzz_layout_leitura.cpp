// libFuzzer entry point for the scale answer parsers: whatever the line delivers, parsing ends
// with a finite weight or one of the scale errors, never a crash, a hang or another exception.

#include "scale/balanca_config.h"
#include "scale/balanca_exception.h"
#include "scale/layout_leitura.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void verificarPeso(double peso) {
    if (!std::isfinite(peso)) {
        std::abort();
    }
}

template <typename Parser> void analisar(Parser &&parser) {
    try {
        verificarPeso(parser());
    } catch (const LeituraBalancaPesoInstavelException &) {
    } catch (const LeituraBalancaException &e) {
        // The text form must always carry the answer line.
        if (!e.toString().contains(QStringLiteral("\nValor retornado pela balança: \""))) {
            std::abort();
        }
    } catch (const BalancaException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the model, the rest is the answer (up to 4 KiB: see run.sh).
    const EnumModeloBalanca modelo(static_cast<EnumModeloBalanca::Valor>(data[0] % 6));
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    BalancaConfig config;
    config.modeloBalanca = modelo;
    // The parsers run on the UI thread: an answer of a few KiB must never cost more than a
    // moment, even instrumented (the bound is generous for the sanitizers' overhead).
    QElapsedTimer relogio;
    relogio.start();
    analisar([&] { return LayoutLeitura::all(bytes, config); });
    LayoutLeitura::quadroAberto(bytes, modelo);
    if (relogio.elapsed() > 200) {
        std::abort();
    }

    const QString texto = QString::fromLatin1(bytes);
    analisar([&] { return LayoutLeitura::toledo(texto); });
    analisar([&] { return LayoutLeitura::urano(texto); });
    const auto numero = LayoutLeitura::uranoFallback(texto);
    if (numero && numero->contains(QLatin1Char(','))) {
        std::abort();
    }
    return 0;
}
