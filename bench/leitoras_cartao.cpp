// The fleet benchmark's card readers: for each station that reads reusable comandas, follows its
// sales log and, a moment after each "comanda <ns> <venda>" line (the screen asks for the
// comanda), types one of the pool's numbers and Enter into the station through its local
// keyboard socket (QUILORA_BENCH_TECLADO), as a customer holding the card to a keyboard-emulating
// reader. A card still due when the station asks again is not passed. Runs until it is ended.
// Usage: bench_leitoras_cartao COMANDAS LOG SOCKET [LOG SOCKET ...]   (COMANDAS: 101,102,...)
#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

class Leitora : public QObject {
public:
    Leitora(QString log, QString socket, const QStringList &comandas)
        : m_log(std::move(log))
        , m_caminhoSocket(std::move(socket))
        , m_comandas(comandas) {
        connect(&m_socket, &QLocalSocket::readyRead, this, [this] {
            while (m_socket.canReadLine()) {
                const QByteArray resposta = m_socket.readLine().trimmed();
                if (resposta != "ok") {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(m_caminhoSocket),
                                 resposta.constData());
                }
            }
        });
    }

    // The log's lines written since the last look.
    void olhar() {
        if (!m_arquivo.isOpen()) {
            m_arquivo.setFileName(m_log);
            if (!m_arquivo.open(QIODevice::ReadOnly)) {
                return;
            }
        }
        m_resto += m_arquivo.readAll();
        qsizetype fim;
        while ((fim = m_resto.indexOf('\n')) >= 0) {
            const QList<QByteArray> campos = m_resto.left(fim).split(' ');
            m_resto.remove(0, fim + 1);
            if (campos.size() == 3 && campos[0] == "comanda") {
                const int venda = campos[2].toInt();
                m_pedida = venda;
                // The customer takes a moment to hold the card to the reader.
                QTimer::singleShot(100 + QRandomGenerator::global()->bounded(300), this,
                                   [this, venda] { passar(venda); });
            }
        }
    }

private:
    void passar(int venda) {
        if (venda != m_pedida) {
            return;
        }
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_socket.connectToServer(m_caminhoSocket);
            if (!m_socket.waitForConnected(2000)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(m_caminhoSocket),
                             qPrintable(m_socket.errorString()));
                return;
            }
        }
        const QString &numero =
            m_comandas.at(QRandomGenerator::global()->bounded(static_cast<int>(m_comandas.size())));
        m_socket.write("digitar " + numero.toUtf8() + '\n');
    }

    const QString m_log;
    const QString m_caminhoSocket;
    const QStringList m_comandas;
    QFile m_arquivo;
    QByteArray m_resto;
    QLocalSocket m_socket;
    int m_pedida = 0;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QStringList comandas = args.value(0).split(u',', Qt::SkipEmptyParts);
    if (comandas.isEmpty() || args.size() < 3 || args.size() % 2 == 0) {
        std::fprintf(stderr, "uso: bench_leitoras_cartao COMANDAS LOG SOCKET [LOG SOCKET ...]\n");
        return 2;
    }
    std::vector<std::unique_ptr<Leitora>> leitoras;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        leitoras.push_back(std::make_unique<Leitora>(args.at(i), args.at(i + 1), comandas));
    }
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &app, [&leitoras] {
        for (const auto &leitora : leitoras) {
            leitora->olhar();
        }
    });
    relogio.start(20);
    return app.exec();
}
