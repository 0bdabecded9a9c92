// CPU time of the polling monitor with its stabiliser, beside its yardstick: a bare Qt loop that
// polls the same way at the same cadence on the same kind of port (0x05, the configured wait, the
// bytes waiting, a flush; "Rápida": the next request at most every 100 ms, after the answer;
// "Como a balança antiga": every 500 ms) and does nothing with the answer. Both are measured while
// they poll, each side's port already open, in turns. The scale is a simulator in another process,
// so only this process's work is counted. Usage: bench_monitor_cpu --porta PATH [--segundos S]
// [--antiga]
#include "scale/balanca_config.h"
#include "scale/estabilizador_peso.h"
#include "scale/leitura_balanca.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Medida {
    double cpuMs = 0;
    int respostas = 0;
};

QCoro::Task<> esperar(std::chrono::milliseconds tempo) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(tempo);
    co_await timer;
}

BalancaConfig configuracao(const QString &porta, EnumEstabilizacao estabilizacao) {
    BalancaConfig config;
    config.modeloBalanca = EnumModeloBalanca::toledo;
    config.porta = porta;
    config.baudRate = 4800;
    config.bits = 8;
    config.parity = EnumParity::none;
    config.stopBits = EnumStopBits::one;
    config.sleep = 100;
    config.estabilizacao = estabilizacao;
    return config;
}

// The weighing screen's pair: polling monitor feeding the stabiliser.
QCoro::Task<Medida> medirMonitor(BalancaConfig config, std::chrono::milliseconds duracao) {
    Medida medida;
    EstabilizadorPeso estabilizador([](EnumStatusLeitura) -> QCoro::Task<> { co_return; });
    estabilizador.definirEstabilizacao(config.estabilizacao);
    QPointer<EstabilizadorPeso> guarda(&estabilizador);
    int *respostas = &medida.respostas;
    // Callbacks as named values: a capturing lambda inside a co_await expression is freed
    // twice by g++ 12.
    const LeituraBalanca::OnLeitura onLeitura = [guarda, respostas](const LeituraPeso &leitura) {
        ++*respostas;
        if (guarda) {
            AsyncGuard::iniciarSemAguardar(guarda->verificarLeitura(leitura));
        }
    };
    const LeituraBalanca::OnError onError = [](const std::exception_ptr &erro, const QString &) {
        std::fprintf(stderr, "erro: %s\n", qPrintable(mensagemDoErro(erro)));
    };
    auto monitor = co_await LeituraBalanca::monitorarLeituras(config, onLeitura, onError);
    // The polling all day long, not the port's opening once a day.
    const double inicio = cpuMs();
    co_await esperar(duracao);
    medida.cpuMs = cpuMs() - inicio;
    monitor->dispose();
    estabilizador.dispose();
    co_return medida;
}

// The least a program can do for the same readings.
QCoro::Task<Medida> medirLacoSimples(BalancaConfig config, std::chrono::milliseconds duracao) {
    Medida medida;
    const QString porta = config.porta.value_or(QString());
    const LeituraBalanca::Cadencia cadencia = LeituraBalanca::cadencia(config);
    const int fd = ::open(porta.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw AppException(QStringLiteral("não foi possível abrir %1").arg(porta));
    }
    termios modo{};
    ::tcgetattr(fd, &modo);
    ::cfmakeraw(&modo);
    ::cfsetspeed(&modo, B4800);
    ::tcsetattr(fd, TCSANOW, &modo);

    // The scale's request cycle without anything around it: 0x05, the configured wait
    // (BalancaConfig::sleep, 100 ms here as in the monitor), the bytes waiting read at once and
    // both buffers flushed, as the monitor does.
    QTimer espera;
    espera.setSingleShot(true);
    espera.setInterval(config.sleep);
    QTimer pedido;
    QElapsedTimer desdePedido;
    QObject::connect(
        &espera, &QTimer::timeout, &espera, [fd, &medida, &pedido, &desdePedido, cadencia] {
            int esperando = 0;
            if (::ioctl(fd, FIONREAD, &esperando) == 0 && esperando > 0) {
                char buffer[64];
                if (::read(fd, buffer, sizeof buffer) > 0) {
                    ++medida.respostas;
                }
            }
            ::tcflush(fd, TCIOFLUSH);
            if (cadencia.aposResposta) {
                pedido.start(std::max<qint64>(0, cadencia.periodo.count() - desdePedido.elapsed()));
            }
        });
    QObject::connect(&pedido, &QTimer::timeout, &pedido, [fd, &espera, &desdePedido] {
        const char enq = 0x05;
        [[maybe_unused]] const auto escrito = ::write(fd, &enq, 1);
        desdePedido.start();
        espera.start();
    });
    pedido.setTimerType(Qt::PreciseTimer);
    pedido.setSingleShot(cadencia.aposResposta);
    pedido.start(cadencia.periodo);
    const double inicio = cpuMs();
    co_await esperar(duracao);
    medida.cpuMs = cpuMs() - inicio;
    pedido.stop();
    espera.stop();
    ::close(fd);
    co_return medida;
}

QCoro::Task<> executar(BalancaConfig config, std::chrono::milliseconds duracao, int *codigo) {
    try {
        // Slices of the two sides in turn, so that the load of the machine weighs on both alike.
        constexpr int fatias = 4;
        const auto fatia = std::max(duracao / fatias, std::chrono::milliseconds(5000));
        Medida monitor;
        Medida laco;
        for (auto feito = std::chrono::milliseconds(0); feito < duracao; feito += fatia) {
            const Medida m = co_await medirMonitor(config, fatia);
            const Medida l = co_await medirLacoSimples(config, fatia);
            monitor.cpuMs += m.cpuMs;
            monitor.respostas += m.respostas;
            laco.cpuMs += l.cpuMs;
            laco.respostas += l.respostas;
        }
        const double razao = laco.cpuMs > 0 ? monitor.cpuMs / laco.cpuMs : 0;
        std::printf("scale monitor CPU (%s): monitor %.1f ms (%d answers), bare loop %.1f ms (%d "
                    "answers) in %lld s each, ratio %.2f (goal <= 1.2)\n",
                    qPrintable(config.estabilizacao.displayText()), monitor.cpuMs,
                    monitor.respostas, laco.cpuMs, laco.respostas,
                    static_cast<long long>(duracao.count() / 1000), razao);
        // Without readings on both sides the comparison means nothing.
        *codigo = monitor.respostas > 0 && laco.respostas > 0 ? 0 : 1;
    } catch (...) {
        std::fprintf(stderr, "erro: %s\n", qPrintable(mensagemDoErro(std::current_exception())));
        *codigo = 1;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto indicePorta = args.indexOf(QStringLiteral("--porta"));
    if (indicePorta < 0 || indicePorta + 1 >= args.size()) {
        std::fprintf(stderr, "uso: bench_monitor_cpu --porta CAMINHO [--segundos S]\n");
        return 2;
    }
    int segundos = 60;
    if (const auto i = args.indexOf(QStringLiteral("--segundos")); i >= 0 && i + 1 < args.size()) {
        segundos = args[i + 1].toInt();
        if (segundos <= 0) {
            std::fprintf(stderr, "segundos inválidos\n");
            return 2;
        }
    }
    int codigo = 1;
    const EnumEstabilizacao estabilizacao = args.contains(QStringLiteral("--antiga"))
                                                ? EnumEstabilizacao::comoBalancaAntiga
                                                : EnumEstabilizacao::rapida;
    AsyncGuard::iniciarSemAguardar(executar(configuracao(args[indicePorta + 1], estabilizacao),
                                            std::chrono::seconds(segundos), &codigo));
    app.exec();
    return codigo;
}
