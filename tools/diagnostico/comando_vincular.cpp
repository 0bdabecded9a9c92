// quilora-diagnostico vincular: the pairing screen's code exchange, printed line by line.
#include "comandos.h"

#include "pairing/api_vinculacao.h"
#include "utils/app_exception.h"
#include "vinculacao/vinculacao_controller.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Filled by lerOpcoes. The key is not in it yet when chaveDaEntrada is set: comandoVincular reads
// it afterwards.
struct OpcoesVincular {
    QString cpfCnpj;
    ApiVinculacao::Parametros parametros;
    // "--chave -": the key comes on standard input.
    bool chaveDaEntrada = false;
    // Time limit for the whole wait; lerOpcoes accepts 1 to 86400.
    int segundos = 600;
};

// One line of standard input, not echoed when it is a terminal.
QString lerChaveDaEntrada() {
#ifndef _WIN32
    termios original{};
    // True only if the current settings could also be read, since they are needed to restore the
    // terminal. With a pipe it is false, and neither the prompt nor the echo change happens.
    const bool terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &original) == 0;
    if (terminal) {
        termios semEco = original;
        // Clears the echo bit alone, so line editing such as backspace keeps working. TCSAFLUSH
        // also drops anything typed before the prompt.
        semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &semEco);
        // The prompt goes to the error output, so the normal output carries only result lines.
        std::fputs("chave do serviço de vinculação: ", stderr);
        std::fflush(stderr);
    }
#endif
    std::string linha;
    // At end of input the line stays empty, and the caller refuses an empty key.
    std::getline(std::cin, linha);
#ifndef _WIN32
    // Without this the shell would stay without echo after the program ends. The line break is
    // written because the user's own Enter was not shown.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &original);
        std::fputs("\n", stderr);
    }
#endif
    return QString::fromStdString(linha).trimmed();
}

// Returns the options or the text of the first error. Values are taken as "--nome valor" or
// "--nome=valor", and the last one wins when an option is repeated.
std::variant<OpcoesVincular, QString> lerOpcoes(const QStringList &argumentos) {
    OpcoesVincular opcoes;
    std::optional<QString> cpfCnpj;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        QString nome = argumentos[i];
        std::optional<QString> valorJunto;
        // Splits at the first "=", so a value may contain more of them, as a URL with a query
        // does. "--chave=-" works like "--chave -".
        if (const auto igual = nome.indexOf(QLatin1Char('='));
            nome.startsWith(QLatin1String("--")) && igual > 0) {
            valorJunto = nome.mid(igual + 1);
            nome = nome.left(igual);
        }
        static const QStringList comValor = {
            QStringLiteral("--cpf-cnpj"), QStringLiteral("--endereco"), QStringLiteral("--chave"),
            QStringLiteral("--segundos")};
        // Reports only the name before "=", so a mistyped "--chav=abc" does not print the "abc".
        if (!comValor.contains(nome)) {
            return QStringLiteral("opção desconhecida: %1").arg(nome);
        }
        if (!valorJunto && i + 1 >= argumentos.size()) {
            return QStringLiteral("falta o valor da opção %1").arg(nome);
        }
        const QString valor = valorJunto ? *valorJunto : argumentos[++i];
        if (nome == QLatin1String("--cpf-cnpj")) {
            cpfCnpj = valor;
        } else if (nome == QLatin1String("--endereco")) {
            opcoes.parametros.endereco = valor;
        } else if (nome == QLatin1String("--chave")) {
            // Never echoed, not even when wrong. A key among the arguments would be shown to
            // every user of the machine by ps.
            if (valor != QLatin1String("-")) {
                return QStringLiteral("a chave não é aceita na linha de comando: use --chave - e "
                                      "digite-a (ou envie-a pela entrada padrão), ou deixe-a nas "
                                      "configurações de implantação (vinculacao_ws_chave, "
                                      "QUILORA_VINCULACAO_WS_CHAVE)");
            }
            opcoes.chaveDaEntrada = true;
        } else if (nome == QLatin1String("--segundos")) {
            bool ok = false;
            // toInt stores 0 when it fails, but the check below returns before that value can be
            // used.
            opcoes.segundos = valor.toInt(&ok);
            if (!ok || opcoes.segundos < 1 || opcoes.segundos > 86400) {
                return QStringLiteral("valor inválido para --segundos: %1").arg(valor);
            }
        }
    }
    // Only blank text is refused here; the number is passed on as typed.
    if (!cpfCnpj || cpfCnpj->trimmed().isEmpty()) {
        return QStringLiteral("informe o CPF ou CNPJ com --cpf-cnpj");
    }
    opcoes.cpfCnpj = *cpfCnpj;
    return opcoes;
}

// The end of the run: pairing data, a failure or the time limit.
class Fim : public QObject {
    Q_OBJECT

public:
    std::optional<QString> erro;
    // Needed next to erro, because a successful pairing also ends the run with erro empty.
    bool terminou = false;

    // The first ending wins. If the time limit fires after a pairing, it changes nothing and the
    // run still counts as a success.
    void terminar(std::optional<QString> falha) {
        if (!terminou) {
            terminou = true;
            erro = std::move(falha);
            Q_EMIT terminado();
        }
    }

Q_SIGNALS:
    void terminado();
};

} // namespace

QCoro::Task<int> comandoVincular(QStringList argumentos) {
    const auto lido = lerOpcoes(argumentos);
    if (const auto *erro = std::get_if<QString>(&lido)) {
        escreverErro(*erro);
        co_return 1;
    }
    OpcoesVincular opcoes = std::get<OpcoesVincular>(lido);
    if (opcoes.chaveDaEntrada) {
        // This read blocks the thread. It comes before the controller and the timer exist, so the
        // time spent typing does not count towards the limit.
        opcoes.parametros.chave = lerChaveDaEntrada();
        if (opcoes.parametros.chave.isEmpty()) {
            escreverErro(QStringLiteral("chave vazia na entrada padrão"));
            co_return 1;
        }
    }

    Fim fim;
    VinculacaoController controller(std::make_shared<ApiVinculacao>(opcoes.parametros));
    controller.setCpfCnpj(opcoes.cpfCnpj);
    QObject::connect(&controller, &VinculacaoController::codigoRecebido, &fim,
                     [](const QString &codigo, const QDateTime &dataExpiracao) {
                         escreverLinha(
                             QStringLiteral("codigo %1 %2")
                                 .arg(codigo, dataExpiracao.toUTC().toString(Qt::ISODateWithMs)));
                     });
    // A failed renewal and a refused pairing both end the run, with their message as the error.
    QObject::connect(&controller, &VinculacaoController::falhaRenovacao, &fim,
                     [&fim](const QString &mensagem) { fim.terminar(mensagem); });
    QObject::connect(&controller, &VinculacaoController::vinculacaoRecusada, &fim,
                     [&fim](const QString &mensagem) { fim.terminar(mensagem); });
    QTimer limite;
    limite.setSingleShot(true);
    // The references stay valid because fim, opcoes and the timer share this coroutine's frame.
    // Unlike in the weighing command, running out of time is an error here and returns 1.
    QObject::connect(&limite, &QTimer::timeout, &fim, [&fim, &opcoes] {
        fim.terminar(QStringLiteral("Nenhuma vinculação recebida em %1 s.").arg(opcoes.segundos));
    });
    limite.start(std::chrono::seconds(opcoes.segundos));

    // The callback is given to the controller and may be called after fim is gone. The data is
    // printed in either case; only the end of the run depends on fim.
    QPointer<Fim> guarda(&fim);
    const VinculacaoController::OnVinculacao onVinculacao = [guarda](const DadosAplicativo &dados) {
        escreverLinha(
            QStringLiteral("vinculacao ") +
            QString::fromUtf8(QJsonDocument(dados.toMap()).toJson(QJsonDocument::Compact)));
        if (guarda) {
            guarda->terminar(std::nullopt);
        }
    };
    std::optional<QString> erroInicio;
    try {
        co_await controller.gerarCodigo(onVinculacao);
    } catch (const TarefaCancelada &) {
        throw;
    } catch (...) {
        erroInicio = mensagemDoErro(std::current_exception());
    }
    if (erroInicio) {
        escreverErro(*erroInicio);
        co_return 1;
    }
    // The end may already have come while gerarCodigo was suspended. Its signal is not repeated,
    // so waiting for it then would never finish.
    if (!fim.terminou) {
        co_await qCoro(&fim, &Fim::terminado);
    }
    controller.dispose();
    // Empty after a pairing; otherwise the refusal, the failed renewal or the time limit.
    if (fim.erro) {
        escreverErro(*fim.erro);
        co_return 1;
    }
    co_return 0;
}

#include "comando_vincular.moc"
