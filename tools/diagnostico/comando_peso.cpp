// quilora-diagnostico peso: the weighing screen's monitor and stabiliser, printed line by line.
#include "comandos.h"

#include "scale/balanca_config.h"
#include "scale/estabilizador_peso.h"
#include "scale/leitura_balanca.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <optional>
#include <variant>

namespace {

// What the command line decides: the scale settings handed to the monitor, and how long the run
// lasts, which stays in this command. The default of 30000 ms is the 30 seconds the help
// announces.
struct OpcoesPeso {
    BalancaConfig config;
    std::chrono::milliseconds duracao{30000};
};

// Looks a name up in a small table, with exact case: "odd" is found, "Odd" gives nothing and
// becomes an invalid value in lerOpcoes.
template <typename T>
std::optional<T> porNome(const QString &nome,
                         std::initializer_list<std::pair<const char *, T>> tabela) {
    for (const auto &[texto, valor] : tabela) {
        if (nome == QLatin1String(texto)) {
            return valor;
        }
    }
    return std::nullopt;
}

// Both limits are included: with 5 and 8, the texts 5 and 8 pass, while 9, 7x and an empty text
// give nothing.
std::optional<int> inteiro(const QString &texto, int minimo, int maximo) {
    bool ok = false;
    const int valor = texto.toInt(&ok);
    if (!ok || valor < minimo || valor > maximo) {
        return std::nullopt;
    }
    return valor;
}

// The options of `peso`, as "--nome valor" or "--nome=valor". An error is the Portuguese text.
std::variant<OpcoesPeso, QString> lerOpcoes(const QStringList &argumentos) {
    OpcoesPeso opcoes;
    BalancaConfig &config = opcoes.config;
    // Defaults for options left out. The same values are written by hand in the help entry of
    // peso, so the two have to change together. The stabilisation mode is not set here and keeps
    // the default of BalancaConfig unless --antiga is given.
    config.modeloBalanca = EnumModeloBalanca::toledo;
    config.baudRate = 4800;
    config.bits = 8;
    config.parity = EnumParity::none;
    config.stopBits = EnumStopBits::one;
    config.sleep = 100;

    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        QString nome = argumentos[i];
        std::optional<QString> valorJunto;
        // Splits at the first equals sign: --bits=7 becomes --bits and 7. A value given as a
        // separate argument is consumed below and does not pass here, so its own equals signs stay
        // in it.
        if (const auto igual = nome.indexOf(QLatin1Char('='));
            nome.startsWith(QLatin1String("--")) && igual > 0) {
            valorJunto = nome.mid(igual + 1);
            nome = nome.left(igual);
        }
        if (nome == QLatin1String("--continua")) {
            if (valorJunto) {
                return QStringLiteral("a opção --continua não recebe valor");
            }
            config.leituraContinua = true;
            continue;
        }
        if (nome == QLatin1String("--antiga")) {
            if (valorJunto) {
                return QStringLiteral("a opção --antiga não recebe valor");
            }
            config.estabilizacao = EnumEstabilizacao::comoBalancaAntiga;
            continue;
        }
        static const QStringList comValor = {
            QStringLiteral("--porta"), QStringLiteral("--modelo"),   QStringLiteral("--baud"),
            QStringLiteral("--bits"),  QStringLiteral("--paridade"), QStringLiteral("--stop-bits"),
            QStringLiteral("--sleep"), QStringLiteral("--segundos"),
        };
        // The name is checked before the value, so an unknown option in last place is reported as
        // unknown and not as lacking a value.
        if (!comValor.contains(nome)) {
            return QStringLiteral("opção desconhecida: %1").arg(argumentos[i]);
        }
        if (!valorJunto && i + 1 >= argumentos.size()) {
            return QStringLiteral("falta o valor da opção %1").arg(nome);
        }
        // Advances past a value that is a separate argument; with --baud=9600 the index stays put.
        const QString valor = valorJunto ? *valorJunto : argumentos[++i];
        const auto invalido = [&nome, &valor] {
            return QStringLiteral("valor inválido para %1: %2").arg(nome, valor);
        };

        if (nome == QLatin1String("--porta")) {
            if (valor.trimmed().isEmpty()) {
                return invalido();
            }
            config.porta = valor;
        } else if (nome == QLatin1String("--modelo")) {
            const auto modelo = EnumModeloBalanca::porNome(valor);
            if (!modelo) {
                return invalido();
            }
            config.modeloBalanca = *modelo;
        } else if (nome == QLatin1String("--baud")) {
            const auto baud = inteiro(valor, 1, 4000000);
            if (!baud) {
                return invalido();
            }
            config.baudRate = *baud;
        } else if (nome == QLatin1String("--bits")) {
            const auto bits = inteiro(valor, 5, 8);
            if (!bits) {
                return invalido();
            }
            config.bits = *bits;
        } else if (nome == QLatin1String("--paridade")) {
            const auto paridade = porNome<EnumParity>(valor, {{"none", EnumParity::none},
                                                              {"odd", EnumParity::odd},
                                                              {"even", EnumParity::even},
                                                              {"mark", EnumParity::mark},
                                                              {"space", EnumParity::space}});
            if (!paridade) {
                return invalido();
            }
            config.parity = *paridade;
        } else if (nome == QLatin1String("--stop-bits")) {
            const auto stopBits =
                porNome<EnumStopBits>(valor, {{"one", EnumStopBits::one},
                                              {"two", EnumStopBits::two},
                                              {"onePointFive", EnumStopBits::onePointFive},
                                              {"none", EnumStopBits::none}});
            if (!stopBits) {
                return invalido();
            }
            config.stopBits = *stopBits;
        } else if (nome == QLatin1String("--sleep")) {
            const auto sleep = inteiro(valor, 0, 60000);
            if (!sleep) {
                return invalido();
            }
            config.sleep = *sleep;
        } else if (nome == QLatin1String("--segundos")) {
            bool ok = false;
            const double segundos = valor.toDouble(&ok);
            if (!ok || !std::isfinite(segundos) || segundos <= 0 || segundos > 86400) {
                return invalido();
            }
            opcoes.duracao = std::chrono::milliseconds(std::llround(segundos * 1000));
        }
    }
    // The port is required and has no default here. The test waits for the end of the loop because
    // options may come in any order.
    if (!config.porta) {
        return QStringLiteral("informe a porta com --porta (o nome da porta ou Automática)");
    }
    return opcoes;
}

QString formatarPeso(double peso) {
    // QString::number ignores the locale, so the separator is a point and 0.35 prints as 0.350,
    // the form shown in the help.
    return QString::number(peso, 'f', 3);
}

// Ends the run: the time is up or the monitor reported an error.
class Fim : public QObject {
    Q_OBJECT

public:
    // Empty after a normal end; comandoPeso reads it once the wait is over to choose the exit
    // status.
    std::exception_ptr erro;

    void terminar() { Q_EMIT terminado(); }
    void falhar(const std::exception_ptr &falha) {
        // The first error wins and later ones are dropped. It is stored before the signal because
        // the waiting coroutine may resume inside the emission and read it straight away.
        if (!erro) {
            erro = falha;
            Q_EMIT terminado();
        }
    }

Q_SIGNALS:
    void terminado();
};

// Prints at once and suspends nowhere; it is a coroutine because the stabiliser's callback has to
// return a task.
QCoro::Task<> imprimirEstado(EnumStatusLeitura status) {
    escreverLinha(QStringLiteral("estado ") + status.displayText());
    co_return;
}

} // namespace

QCoro::Task<int> comandoPeso(QStringList argumentos) {
    const auto lido = lerOpcoes(argumentos);
    if (const auto *erro = std::get_if<QString>(&lido)) {
        escreverErro(*erro);
        co_return 1;
    }
    const OpcoesPeso opcoes = std::get<OpcoesPeso>(lido);

    Fim fim;
    EstabilizadorPeso estabilizador(&imprimirEstado);
    // The station's rule, at its cadence.
    estabilizador.definirEstabilizacao(opcoes.config.estabilizacao);
    QObject::connect(&estabilizador, &EstabilizadorPeso::pesoEstavel, &fim, [](double peso) {
        escreverLinha(QStringLiteral("estavel ") + formatarPeso(peso));
    });
    // Guarded pointers turn null when the object dies, so a callback that comes after the end of
    // this command does not touch a destroyed local.
    QPointer<EstabilizadorPeso> guarda(&estabilizador);
    const LeituraBalanca::OnLeitura onLeitura = [guarda](const LeituraPeso &leitura) {
        // Readings without a weight or below the minimum are not printed but still go to the
        // stabiliser, which has to see the scale being emptied too.
        if (leitura.peso && *leitura.peso >= LeituraBalanca::pesoMinimo) {
            escreverLinha(QStringLiteral("peso ") + formatarPeso(*leitura.peso));
        }
        if (guarda) {
            AsyncGuard::iniciarSemAguardar(guarda->verificarLeitura(leitura));
        }
    };
    QPointer<Fim> guardaFim(&fim);
    const LeituraBalanca::OnError onError = [guardaFim](const std::exception_ptr &erro,
                                                        const QString &) {
        if (guardaFim) {
            guardaFim->falhar(erro);
        }
    };

    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &fim, &Fim::terminar);
    // Started before the monitor, so the time spent on opening or detecting the port counts
    // towards the duration.
    limite.start(opcoes.duracao);

    std::unique_ptr<MonitorPesoSubscription> monitor;
    std::exception_ptr erroInicio;
    try {
        monitor = co_await LeituraBalanca::monitorarLeituras(opcoes.config, onLeitura, onError);
    } catch (...) {
        erroInicio = std::current_exception();
    }
    if (erroInicio) {
        estabilizador.dispose();
        escreverErro(mensagemDoErro(erroInicio));
        co_return 1;
    }
    // Either end may have come while the monitor was starting. Its signal is then already gone,
    // and waiting for it would hang: an inactive timer means the time is up, a stored error means
    // the monitor failed.
    if (limite.isActive() && !fim.erro) {
        co_await qCoro(&fim, &Fim::terminado);
    }
    // The source of readings stops before their consumer. Reaching the time limit counts as
    // success, even if no weight was read.
    monitor->dispose();
    estabilizador.dispose();
    if (fim.erro) {
        escreverErro(mensagemDoErro(fim.erro));
        co_return 1;
    }
    co_return 0;
}

#include "comando_peso.moc"
