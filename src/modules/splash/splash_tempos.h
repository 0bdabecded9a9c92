#pragma once

#include <chrono>

// The waits of the start screen. Tests register shorter ones above the module.
struct SplashTempos {
    // Before asking the window for full screen.
    std::chrono::milliseconds antesTelaCheia{300};
    // How long "Verificando vinculação..." stays before the back-end is asked.
    std::chrono::milliseconds verificacao{2000};
    // The logo appears after this, fading in over `fadeLogo`.
    std::chrono::milliseconds atrasoLogo{500};
    std::chrono::milliseconds fadeLogo{1500};
    // Longest wait for the window manager to put the window in full screen.
    std::chrono::milliseconds limiteTelaCheia{1000};
};
