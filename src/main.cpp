/*
 * Builds the font preparation before the application object and returns the start-up sequence's
 * exit code.
 */
#include "app/preparo_fontes.h"
#include "app/startup.h"

int main(int argc, char **argv) {
    PreparoFontes fontes;
    QuiloraApplication app(argc, argv);
    return Startup::executar(app, fontes);
}
