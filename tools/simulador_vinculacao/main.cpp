// quilora-simulador-vinculacao: the pairing service on loopback, driven by commands on standard
// input.
#include "simulador_vinculacao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// Flushes after each line because stdout is block-buffered when it is a pipe, and a program
// driving the simulator would otherwise wait for lines already produced.
void escreverSaida(const QString &linha) {
    std::fputs(qPrintable(linha + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void escreverErro(const QString &linha) {
    std::fputs(qPrintable(QStringLiteral("erro: ") + linha + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quilora-simulador-vinculacao"));

    // The positional order matters here: options are declared before `process()`, which itself
    // ends the program on `--help` or an unknown option.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simula o serviço de vinculação em ws://127.0.0.1:PORTA/api/v1 (o endereço "
                       "base a configurar em vinculacao_ws_url). Cada conexão recebe um código; "
                       "\"codigo-expirado\" recebe outro.\n\n") +
        SimuladorVinculacao::ajudaComandos() + QLatin1Char('\n') +
        SimuladorVinculacao::ajudaLinhas());
    parser.addHelpOption();
    const QCommandLineOption optPorta(QStringLiteral("porta"),
                                      QStringLiteral("Porta em 127.0.0.1 (padrão 0: uma livre)."),
                                      QStringLiteral("porta"), QStringLiteral("0"));
    const QCommandLineOption optChave(
        QStringLiteral("chave"),
        QStringLiteral("Chave esperada no cabeçalho \"Chave\" (padrão: a variável de ambiente "
                       "QUILORA_VINCULACAO_WS_CHAVE)."),
        QStringLiteral("chave"));
    const QCommandLineOption optExpiracao(
        QStringLiteral("expiracao"),
        QStringLiteral("Segundos até cada código expirar (padrão 300)."), QStringLiteral("s"),
        QStringLiteral("300"));
    parser.addOptions({optPorta, optChave, optExpiracao});
    parser.process(app);

    bool ok = false;
    // `toUInt` rejects text such as "abc" or "-1", while 65536 parses and is stopped by the range
    // test. Past this check the cast to `quint16` loses nothing.
    const uint porta = parser.value(optPorta).toUInt(&ok);
    if (!ok || porta > 65535) {
        escreverErro(QStringLiteral("porta inválida: %1").arg(parser.value(optPorta)));
        return 1;
    }
    const int expiracao = parser.value(optExpiracao).toInt(&ok);
    if (!ok || expiracao < 1 || expiracao > 86400) {
        escreverErro(QStringLiteral("expiração inválida: %1").arg(parser.value(optExpiracao)));
        return 1;
    }
    // `isSet` lets the option win even when its value is empty, so `--chave=` ends in the error
    // below instead of falling back to the environment.
    const QString chave = parser.isSet(optChave)
                              ? parser.value(optChave)
                              : qEnvironmentVariable("QUILORA_VINCULACAO_WS_CHAVE");
    // An empty key would match a request whose "Chave" header has no value.
    if (chave.isEmpty()) {
        escreverErro(QStringLiteral("informe a chave com --chave ou QUILORA_VINCULACAO_WS_CHAVE"));
        return 1;
    }

    SimuladorVinculacao simulador(chave, expiracao);
    if (!simulador.ouvir(static_cast<quint16>(porta))) {
        escreverErro(QStringLiteral("não foi possível ouvir na porta %1: %2")
                         .arg(porta)
                         .arg(simulador.erro()));
        return 1;
    }
    // Written before the event loop starts, so it precedes every event line. With `--porta 0` it
    // is how the caller learns which port was taken.
    escreverSaida(QStringLiteral("porta %1").arg(simulador.porta()));
    QObject::connect(&simulador, &SimuladorVinculacao::linha, &app, &escreverSaida);

    // Bytes of a line still incomplete, kept between reads.
    QByteArray pendente;
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entrada, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A descriptor at end of file stays readable, so an enabled notifier would keep firing
        // without pause.
        if (n <= 0) {
            // End of input: the service keeps running until a signal ends it.
            entrada.setEnabled(false);
            return;
        }
        pendente.append(buffer, n);
        qsizetype fim;
        // One read may hold several lines or part of one: "orbe\nsa" runs `orbe` and keeps "sa"
        // until "ir\n" arrives. Decoding only whole lines also keeps a UTF-8 character split
        // between two reads intact.
        while ((fim = pendente.indexOf('\n')) >= 0) {
            const QString linha = QString::fromUtf8(pendente.left(fim)).trimmed();
            pendente.remove(0, fim + 1);
            // Handled here because `executarComando` does not know this word. Lines after it in
            // the buffer are not run.
            if (linha == QLatin1String("sair")) {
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
