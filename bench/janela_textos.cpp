// Yardsticks of the whole application's runs, each shown for as long as quilora is measured:
//   bench_janela_textos --segundos S
//       the weighing screen's yardstick: a minimal window with the same texts at the same sizes,
//       changed as often as the test store's simulated weighing changes them (every 2 s the
//       plate's weight, price and status appear, then the empty scale's);
//   bench_janela_textos --segundos S --porta PATH [--espera MS] [--rapida]
//       the idle yardstick: the minimal window shown still, beside a bare loop polling the scale's
//       port as the polling monitor does: 0x05 every 500 ms ("Como a balança antiga's" cadence;
//       with --rapida, "Rápida's": the next request 100 ms after the previous one, once its
//       answer was looked at), the wait MS (default 100), the answer read, the buffers flushed.
// With --assentar A, the CPU time is that of the S seconds after the first A, as quilora's.
// Prints: cpu_ms=<user+system ms> rss_kb=<KiB> [trocas=<N>] [respostas=<N>]
#include "janela_textos.h"
#include "scale/balanca_config.h"
#include "scale/leitura_balanca.h"
#include "utils/process_info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString argumento(const QStringList &args, const QString &nome) {
    const qsizetype i = args.indexOf(nome);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// Polls the scale the way the monitor does, without anything around it: 0x05 at the monitor's
// cadence for the stabilisation, the configured wait (the scale's Sleep, 100 ms by default), the
// bytes waiting read at once and both buffers flushed.
class LacoSimples {
public:
    LacoSimples(const QString &porta, int esperaMs, LeituraBalanca::Cadencia cadencia)
        : m_fd(::open(porta.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        if (m_fd < 0) {
            return;
        }
        termios modo{};
        ::tcgetattr(m_fd, &modo);
        ::cfmakeraw(&modo);
        ::cfsetspeed(&modo, B4800);
        ::tcsetattr(m_fd, TCSANOW, &modo);
        m_espera.setSingleShot(true);
        m_espera.setInterval(esperaMs);
        QObject::connect(&m_espera, &QTimer::timeout, &m_espera, [this, cadencia] {
            int esperando = 0;
            if (::ioctl(m_fd, FIONREAD, &esperando) == 0 && esperando > 0) {
                char buffer[64];
                if (::read(m_fd, buffer, sizeof buffer) > 0) {
                    ++m_respostas;
                }
            }
            ::tcflush(m_fd, TCIOFLUSH);
            if (cadencia.aposResposta) {
                m_pedido.start(
                    std::max<qint64>(0, cadencia.periodo.count() - m_desdePedido.elapsed()));
            }
        });
        QObject::connect(&m_pedido, &QTimer::timeout, &m_pedido, [this] {
            const char enq = 0x05;
            [[maybe_unused]] const auto escrito = ::write(m_fd, &enq, 1);
            m_desdePedido.start();
            m_espera.start();
        });
        m_pedido.setTimerType(Qt::PreciseTimer);
        m_pedido.setSingleShot(cadencia.aposResposta);
        m_pedido.start(cadencia.periodo);
    }
    ~LacoSimples() {
        m_pedido.stop();
        m_espera.stop();
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool aberto() const { return m_fd >= 0; }
    int respostas() const { return m_respostas; }

private:
    int m_fd;
    QTimer m_pedido;
    QTimer m_espera;
    QElapsedTimer m_desdePedido;
    int m_respostas = 0;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double segundos = argumento(args, QStringLiteral("--segundos")).toDouble();
    if (segundos <= 0) {
        QTextStream(stderr) << "uso: bench_janela_textos --segundos S [--porta CAMINHO]"
                            << Qt::endl;
        return 2;
    }
    const QString porta = argumento(args, QStringLiteral("--porta"));

    std::unique_ptr<LacoSimples> laco;
    std::unique_ptr<QWidget> janela;
    std::unique_ptr<QTimer> troca;
    if (porta.isEmpty()) {
        auto *textos = new bench::JanelaTextos;
        janela.reset(textos);
        troca = std::make_unique<QTimer>();
        QObject::connect(troca.get(), &QTimer::timeout, textos, [textos] { textos->trocar(); });
        troca->start(2000);
    } else {
        const QString espera = argumento(args, QStringLiteral("--espera"));
        BalancaConfig config;
        config.estabilizacao = args.contains(QStringLiteral("--rapida"))
                                   ? EnumEstabilizacao::rapida
                                   : EnumEstabilizacao::comoBalancaAntiga;
        laco = std::make_unique<LacoSimples>(porta, espera.isEmpty() ? 100 : espera.toInt(),
                                             LeituraBalanca::cadencia(config));
        if (!laco->aberto()) {
            QTextStream(stderr) << "não foi possível abrir " << porta << Qt::endl;
            return 1;
        }
        janela = std::make_unique<QWidget>();
        janela->setWindowTitle(QStringLiteral("Janela"));
        janela->setMinimumSize(1280, 720);
    }
    janela->show();
    const double assentar = argumento(args, QStringLiteral("--assentar")).toDouble();
    double inicio = 0;
    QTimer::singleShot(qRound64(assentar * 1000), &app, [&] { inicio = ProcessInfo::cpuMs(); });
    QTimer::singleShot(qRound64((assentar + segundos) * 1000), &app, [&] {
        QTextStream saida(stdout);
        saida << "cpu_ms=" << qRound64(ProcessInfo::cpuMs() - inicio)
              << " rss_kb=" << ProcessInfo::residenteKb();
        if (laco) {
            saida << " respostas=" << laco->respostas();
        } else {
            saida << " trocas=" << static_cast<bench::JanelaTextos *>(janela.get())->trocas();
        }
        saida << Qt::endl;
        app.quit();
    });
    return app.exec();
}
