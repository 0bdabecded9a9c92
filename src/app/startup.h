#pragma once

#include <QApplication>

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
// settings database cannot be opened the error is reported and the UI is not started.
int executar(QuiloraApplication &app);

} // namespace Startup
