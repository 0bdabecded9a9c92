// quilora-simulador-balanca: a scale on a pseudo-terminal, driven by commands on standard input.
#include "simulador_balanca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler is limited to a few functions, and Qt's are not among them. It therefore writes
// one byte to index 1 of this pipe, and the event loop reacts to index 0. Both stay -1 until main
// creates the pipe.
int g_pipeSinal[2] = {-1, -1};

void aoReceberSinal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto escrito = ::write(g_pipeSinal[1], &byte, 1);
}

// Flushed per line, since a program that starts the simulator may be waiting on a pipe for the
// port path.
void escreverSaida(const QString &linha) {
    std::fputs(qPrintable(linha + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void escreverErro(const QString &linha) {
    std::fputs(qPrintable(QStringLiteral("erro: ") + linha + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace

// The order is settings, port, link, then the path on standard output. Wrong options end with 1
// before the pseudo-terminal is opened, and apart from the help nothing is printed to standard
// output before the port is ready, so a caller can take the first line as the path.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quilora-simulador-balanca"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simula uma balança num pseudo-terminal. A primeira linha da saída é o "
                       "caminho da porta a abrir.\n\n") +
        SimuladorBalanca::ajudaComandos());
    parser.addHelpOption();
    const QCommandLineOption optFormato(
        QStringLiteral("formato"),
        QStringLiteral("toledo (STX 5 caracteres ETX), toledo-cr (STX 6 caracteres CR), "
                       "toledo-kg (STX 01.250kg ETX), elgin (STX 01.250 ETX), filizola (STX peso "
                       "preço total ETX), urano (PESO L: 1,250 kg) ou urano-impressora (códigos "
                       "ESC, * antes de PESO quando estável)."),
        QStringLiteral("formato"), QStringLiteral("toledo"));
    const QCommandLineOption optContinua(
        QStringLiteral("continua"),
        QStringLiteral("Envia o peso a cada MS milissegundos sem pedido (0: responde a 0x05)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption optPeso(QStringLiteral("peso"),
                                     QStringLiteral("Peso inicial em quilogramas (padrão: vazio)."),
                                     QStringLiteral("kg"));
    const QCommandLineOption optLink(
        QStringLiteral("link"), QStringLiteral("Mantém um link simbólico CAMINHO para a porta."),
        QStringLiteral("caminho"));
    const QCommandLineOption optPedido(
        QStringLiteral("pedido"),
        QStringLiteral("Byte de pedido respondido: enq (0x05, padrão) ou eot (0x04)."),
        QStringLiteral("byte"), QStringLiteral("enq"));
    const QCommandLineOption optMudancas(
        QStringLiteral("mudancas"),
        QStringLiteral("Imprime \"resposta <ns> <quadro>\" (relógio monotônico) a cada resposta "
                       "diferente da anterior: o momento em que a balança passa a dizer outra "
                       "coisa."));
    parser.addOptions({optFormato, optContinua, optPeso, optLink, optPedido, optMudancas});
    // Ends the process itself after printing the help or refusing an unknown option.
    parser.process(app);

    SimuladorBalanca simulador;
    const auto formato = SimuladorBalanca::formatoPeloNome(parser.value(optFormato));
    if (!formato) {
        escreverErro(QStringLiteral("formato desconhecido: %1").arg(parser.value(optFormato)));
        return 1;
    }
    simulador.setFormato(*formato);
    const auto bytePedido = SimuladorBalanca::bytePedidoPeloNome(parser.value(optPedido));
    if (!bytePedido) {
        escreverErro(QStringLiteral("pedido desconhecido: %1").arg(parser.value(optPedido)));
        return 1;
    }
    simulador.setBytePedido(*bytePedido);
    bool ok = false;
    const int continua = parser.value(optContinua).toInt(&ok);
    // 0 is valid and selects answering on request; a negative number or a text such as 10ms is
    // refused.
    if (!ok || continua < 0) {
        escreverErro(QStringLiteral("intervalo inválido: %1").arg(parser.value(optContinua)));
        return 1;
    }
    simulador.setModoContinuo(continua);
    if (parser.isSet(optPeso)) {
        // The starting weight goes through the interpreter used for standard input: --peso 1.250
        // runs "peso 1.250", with the same checks and messages.
        if (const auto erro =
                simulador.executarComando(QStringLiteral("peso ") + parser.value(optPeso))) {
            escreverErro(*erro);
            return 1;
        }
    }
    if (!simulador.ligar()) {
        escreverErro(
            QStringLiteral("não foi possível abrir um pseudo-terminal: %1").arg(simulador.erro()));
        return 1;
    }
    // Made before the path is printed, so that a program which has read the first line finds the
    // link in place.
    if (parser.isSet(optLink) && !simulador.definirLink(parser.value(optLink))) {
        escreverErro(simulador.erro());
        return 1;
    }
    escreverSaida(simulador.caminhoEscravo());
    // If the port path changes later, the new one is printed as another line.
    QObject::connect(&simulador, &SimuladorBalanca::caminhoAlterado, &app, &escreverSaida);
    QByteArray ultimaResposta;
    if (parser.isSet(optMudancas)) {
        // The moment the line starts carrying a new state, for a benchmark measuring the wait
        // from outside; the steady clock is CLOCK_MONOTONIC, shared by every process.
        QObject::connect(&simulador, &SimuladorBalanca::bytesEnviados, &app,
                         [&ultimaResposta](const QByteArray &bytes) {
                             // Compares the raw bytes, including those not printed below: the
                             // answers A, A, B give two lines, with the times of the first A and
                             // of B.
                             if (bytes == ultimaResposta) {
                                 return;
                             }
                             ultimaResposta = bytes;
                             const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch());
                             QByteArray texto;
                             for (const char c : bytes) {
                                 // Keeps visible ASCII, so the frame is a single word at the end
                                 // of the line: STX 01.250 ETX prints as 01.250. Bytes from 0x80
                                 // up are dropped both where char is signed, as negative values,
                                 // and where it is unsigned.
                                 if (c > ' ' && c < 0x7f) {
                                     texto += c;
                                 }
                             }
                             escreverSaida(QStringLiteral("resposta %1 %2")
                                               .arg(ns.count())
                                               .arg(QString::fromLatin1(texto)));
                         });
    }

    // Ends cleanly on SIGTERM / SIGINT so that the link is removed.
    if (::pipe2(g_pipeSinal, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 1;
    }
    // The handlers come after the pipe they write to. The pipe does not block, so a handler cannot
    // get stuck on a full one, and a signal that arrives before the loop runs leaves its byte
    // there until the notifier sees it.
    std::signal(SIGTERM, aoReceberSinal);
    std::signal(SIGINT, aoReceberSinal);
    QSocketNotifier sinais(g_pipeSinal[0], QSocketNotifier::Read);
    QObject::connect(&sinais, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // Input arrives in pieces that need not match lines, so the unfinished rest is kept here
    // between reads.
    QByteArray pendente;
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A closed input keeps reporting itself as readable, so leaving the notifier on would call
        // this again without end.
        if (n <= 0) {
            // End of input: the scale keeps running until a signal ends it.
            entrada.setEnabled(false);
            return;
        }
        pendente.append(buffer, n);
        qsizetype fim;
        // Runs the commands that are complete: "peso 1.2" waits, and once "50" and a newline
        // arrive it runs as "peso 1.250". Decoding starts when the line is whole, so a UTF-8
        // character split between two reads is not damaged.
        while ((fim = pendente.indexOf('\n')) >= 0) {
            const QString linha = QString::fromUtf8(pendente.left(fim)).trimmed();
            pendente.remove(0, fim + 1);
            if (linha == QLatin1String("sair")) {
                // Commands that follow sair in the same read are dropped.
                app.quit();
                return;
            }
            if (const auto erro = simulador.executarComando(linha)) {
                escreverErro(*erro);
            }
        }
    });

    return app.exec();
}
