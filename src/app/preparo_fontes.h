#pragma once

#include <thread>

// Where Qt draws text through fontconfig (Linux), the system's font configuration is read on a
// thread of its own from the first line of main: parsing every configuration file of the system
// is the largest fixed cost before the first screen, and nothing else of the start needs it.
// Elsewhere it does nothing.
class PreparoFontes {
public:
    PreparoFontes();
    ~PreparoFontes();
    PreparoFontes(const PreparoFontes &) = delete;
    PreparoFontes &operator=(const PreparoFontes &) = delete;

    // Waits until it is read; call before the first use of a font, so Qt does not read it a
    // second time meanwhile.
    void aguardar();

private:
    std::thread m_leitura;
};
