/*
 * Checks the settings in turn and stops at the first gap, so the installer gets one request at a
 * time.
 */
#include "balanca_config.h"

std::optional<QString> BalancaConfig::faltando() const {
    if (!modeloBalanca) {
        return textoSemModelo;
    }
    if (!porta || porta->trimmed().isEmpty()) {
        return textoSemPorta;
    }
    if (!parity) {
        return textoSemParity;
    }
    if (!stopBits) {
        return textoSemStopBits;
    }
    return std::nullopt;
}
