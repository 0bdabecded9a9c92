#pragma once

#include <QApplication>

class PreparoFontes;

// The application object: an error thrown out of any event handler goes to the error guard and
// the program goes on.
class QuiloraApplication : public QApplication {
    Q_OBJECT

public:
    QuiloraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

namespace Startup {

// Runs the start-up sequence and the event loop; returns the process exit code. When the
// settings database cannot be opened the error is reported and the UI is not started. The work
// that needs no font goes first, while `fontes` reads the font configuration.
int executar(QuiloraApplication &app, PreparoFontes &fontes);

} // namespace Startup
