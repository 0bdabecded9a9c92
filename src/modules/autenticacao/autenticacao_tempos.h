#pragma once

#include <chrono>
#include <optional>

// The waits of the password screen. Tests register shorter ones above the module.
struct AutenticacaoTempos {
    // How long "Senha inválida" stays under the digits.
    std::chrono::milliseconds mensagemErro{10000};
    // An idle password screen leaves after this.
    std::chrono::milliseconds contagem{180000};
    // A check with no answer by then counts as a refused password. None: the paired back-end's
    // own limit (the cloud's request limit, the local database's connection limit).
    std::optional<std::chrono::milliseconds> limiteVerificacao;
};
