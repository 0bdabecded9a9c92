#include "app/startup.h"

int main(int argc, char **argv) {
    // The weighing screen's figures are about 150 px tall. Qt's raster engine keeps glyphs in its
    // cache only up to 64 px and fills larger ones as paths on every paint; with room for them,
    // each glyph is drawn once and copied from then on (the screen's CPU more than halves).
    if (!qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE")) {
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", "256");
    }
    QuiloraApplication app(argc, argv);
    return Startup::executar(app);
}
