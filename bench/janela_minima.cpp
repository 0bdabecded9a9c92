// The yardstick of the start-up benchmark: the smallest Qt Widgets window, shown once, reporting
// the wall-clock time of its first paint and its resident memory the same way quilora does, then
// leaving. With --texto it also shows one line of text, so the font database is read before its
// first paint, as for any screen with text.
#include "utils/process_info.h"

#include <QApplication>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

class Janela : public QWidget {
protected:
    void paintEvent(QPaintEvent *event) override {
        if (m_pinturaNs == 0) {
            m_pinturaNs = ProcessInfo::relogioNs();
            QTimer::singleShot(0, qApp, [this] {
                QTextStream(stdout) << "pintura_ns=" << m_pinturaNs
                                    << " rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
                qApp->quit();
            });
        }
        QWidget::paintEvent(event);
    }

private:
    long long m_pinturaNs = 0;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Janela janela;
    janela.setWindowTitle(QStringLiteral("Janela"));
    janela.setMinimumSize(1280, 720);
    if (app.arguments().contains(QStringLiteral("--texto"))) {
        auto *texto = new QLabel(QStringLiteral("Coloque o prato"), &janela);
        texto->move(40, 40);
    }
    janela.show();
    return app.exec();
}
