#pragma once

#include <QString>

// The one folder of an installation that keeps what Quilora stores between runs: the settings
// database ("databases/quilora.db") and the error logs ("logs/"). It never depends on the working
// directory, so a start from a shortcut or an autostart entry with another start folder finds
// the same pairing and settings.
class PastaDados {
public:
    PastaDados() = delete;

    // The folder, created with its parents when missing. It is the deployment setting "dados"
    // (environment variable QUILORA_DADOS) when that is not blank, a relative value taken below
    // the executable's folder (where quilora.ini lies); otherwise the platform's application data
    // folder (QStandardPaths::AppDataLocation, named after the application: start-up names it
    // "quilora", so ~/.local/share/quilora on Linux and %APPDATA%\quilora on Windows).
    // Fails with AppException, in Portuguese, when the folder cannot be found or made.
    static QString caminho();
    // The same folder, neither made nor looked up on disk: for whoever already made it.
    static QString escolhida();
};
