#include "app/preparo_fontes.h"

#ifdef QUILORA_COM_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

PreparoFontes::PreparoFontes() {
#ifdef QUILORA_COM_FONTCONFIG
    // Thread-safe in fontconfig; Qt's own FcInit later finds the configuration in place.
    m_leitura = std::thread([] { FcInit(); });
#endif
}

PreparoFontes::~PreparoFontes() {
    aguardar();
}

void PreparoFontes::aguardar() {
    if (m_leitura.joinable()) {
        m_leitura.join();
    }
}
