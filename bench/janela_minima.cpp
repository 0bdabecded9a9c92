// The yardstick of the start-up benchmark: the smallest Qt Widgets window, shown once, reporting
// its resident memory the same way quilora does, then leaving.
#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

long residenteKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &linha : status.readAll().split('\n')) {
        if (linha.startsWith("VmRSS:")) {
            return linha.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

class Janela : public QWidget {
protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        QTimer::singleShot(0, qApp, [] {
            QTextStream(stdout) << "rss_kb=" << residenteKb() << Qt::endl;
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
