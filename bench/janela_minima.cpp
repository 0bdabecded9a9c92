// The yardstick of the start-up benchmark: the smallest Qt Widgets window, shown once, reporting
// its resident memory the same way quilora does, then leaving.
#include "utils/process_info.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

class Janela : public QWidget {
protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        QTimer::singleShot(0, qApp, [] {
            QTextStream(stdout) << "rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
            qApp->quit();
        });
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Janela janela;
    janela.setWindowTitle(QStringLiteral("Janela"));
    janela.setMinimumSize(1280, 720);
    janela.show();
    return app.exec();
}
