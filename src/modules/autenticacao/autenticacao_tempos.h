#pragma once

#include "backends/trama_database.h"

#include <chrono>

// The waits of the password screen. Tests register shorter ones above the module.
struct AutenticacaoTempos {
    // How long "Senha inválida" stays under the digits.
    std::chrono::milliseconds mensagemErro{10000};
    // An idle password screen leaves after this.
    std::chrono::milliseconds contagem{180000};
    // A check with no answer by then counts as a refused password: the connection limit of the
    // local management database, so no back-end keeps the digits spinning longer than that one.
    std::chrono::milliseconds limiteVerificacao{
        std::chrono::seconds(TramaDatabase::connectTimeoutSegundos)};
};
