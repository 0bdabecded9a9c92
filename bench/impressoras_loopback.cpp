// The fleet benchmark's ticket printers: N network printers on loopback ports of their own, each
// answering the real-time status requests (DLE EOT 1, 2, 4) as a ready printer and keeping count
// of the tickets it received (a connection that brought other bytes). Prints "porta P" per
// printer once all listen; when standard input closes, prints "tickets P N" per printer and
// leaves.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

class Impressora : public QObject {
public:
    Impressora() {
        if (!m_servidor.listen(QHostAddress::LocalHost)) {
            qFatal("loopback listen failed");
        }
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { ler(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 porta() const { return m_servidor.serverPort(); }
    int tickets() const { return m_tickets; }

private:
    void ler(QTcpSocket *s) {
        const QByteArray bytes = s->readAll();
        bool ticket = false;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (i + 2 < bytes.size() && bytes[i] == '\x10' && bytes[i + 1] == '\x04') {
                // Ready: fixed bits only, whichever status is asked.
                s->write(QByteArray(1, '\x12'));
                i += 2;
                continue;
            }
            ticket = true;
        }
        if (ticket && !s->property("ticket").toBool()) {
            s->setProperty("ticket", true);
            ++m_tickets;
        }
    }

    QTcpServer m_servidor;
    int m_tickets = 0;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int quantas = app.arguments().value(1).toInt();
    std::vector<std::unique_ptr<Impressora>> impressoras;
    for (int i = 0; i < quantas; ++i) {
        impressoras.push_back(std::make_unique<Impressora>());
        std::printf("porta %d\n", impressoras.back()->porta());
    }
    std::fflush(stdout);
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, &app, [&] {
        char lixo[256];
        if (::read(STDIN_FILENO, lixo, sizeof lixo) <= 0) {
            entrada.setEnabled(false);
            for (const auto &impressora : impressoras) {
                std::printf("tickets %d %d\n", impressora->porta(), impressora->tickets());
            }
            std::fflush(stdout);
            app.exit(0);
        }
    });
    return app.exec();
}
