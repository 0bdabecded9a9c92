/*
 * Holds the table that ties each subcommand's name to its help text and its coroutine, and the two
 * output functions the commands share. The same table serves the dispatch by name and the help
 * text, so an entry added to it shows up in both. Results go to standard output and errors to
 * standard error with a fixed prefix, so a program reading the results does not find error text
 * among them.
 */
#include "comandos.h"

#include "comando_imprimir_teste.h"

#include "scale/balanca_config.h"

#include <cstdio>

namespace {

// "toledo|upx|...": the models as the settings list them, in the tools' spelling.
QString nomesModelos() {
    // Built from EnumModeloBalanca::values(), so a model added there reaches the help without an
    // edit here. Two models named a and b would give "a|b".
    QStringList nomes;
    for (const EnumModeloBalanca &modelo : EnumModeloBalanca::values()) {
        nomes << modelo.nome();
    }
    return nomes.join(QLatin1Char('|'));
}

} // namespace

const QList<ComandoDiagnostico> &comandosDiagnostico() {
    // Built on the first call and kept until the process ends. The dispatch in main passes a
    // reference to an entry into a coroutine, which stays valid because the list is neither
    // rebuilt nor changed. The defaults and limits quoted in the descriptions repeat values held
    // by the commands, such as the 4800 baud and 100 ms of peso, and have to be changed along with
    // them.
    static const QList<ComandoDiagnostico> comandos = {
        {QStringLiteral("portas"), QString(),
         QStringLiteral("Lista as portas seriais disponíveis, uma por linha: o nome estável "
                        "(/dev/serial/by-id, senão /dev/serial/by-path), se houver, com o nome "
                        "do sistema ao lado."),
         &comandoPortas},
        {QStringLiteral("peso"),
         QStringLiteral("--porta P [--modelo %1] [--baud N] "
                        "[--bits N] [--paridade none|odd|even|mark|space] "
                        "[--stop-bits one|two|onePointFive|none] [--sleep MS] [--continua] "
                        "[--antiga] [--segundos S]")
             .arg(nomesModelos()),
         QStringLiteral(
             "Lê a balança como a tela de pesagem e imprime uma linha por evento: \"peso 0.350\" "
             "a cada peso lido, \"estado Pesando\" / \"estado Pesado\" / \"estado Sem peso\" a "
             "cada estado, \"estavel 0.350\" a cada peso estável (0.000 quando a balança fica "
             "vazia). --porta Automática detecta a porta. Padrões: toledo, 4800 baud, 8 bits, "
             "paridade none, stop bits one, sleep 100 ms, 30 segundos, estabilização Rápida "
             "(--antiga: como a balança antiga)."),
         &comandoPeso},
        {QStringLiteral("detectar"), QStringLiteral("[--porta P] [--segundos S]"),
         QStringLiteral(
             "Procura a balança em cada porta serial (ou só em P) a 9600, 4800, 2400 e "
             "19200 baud (8 bits, sem paridade, 1 stop bit): escuta se ela envia "
             "sozinha, depois pergunta com ENQ e com EOT, e lê a resposta com o "
             "formato de cada modelo. Imprime \"balanca PORTA MODELO VELOCIDADE\" "
             "para a primeira combinação que responde em quadros válidos. Cerca de 1,3 s "
             "por porta e velocidade; desiste depois de S segundos (padrão 60)."),
         &comandoDetectar},
        {QStringLiteral("imprimir-teste"),
         QStringLiteral("(--rede HOST:PORTA | --usb CAMINHO) [--colunas N] [--bobina 58|80] "
                        "[--modo N] [--acentuacao sem|pc860|pc850|wpc1252] [--sem-status] "
                        "[--codigo-barras] [--fonte-grande]"),
         QStringLiteral("Pergunta o status à impressora (DLE EOT) e imprime o comprovante de "
                        "teste da página da impressora (empresa \"Quilora\", CNPJ "
                        "11.222.333/0001-81), com uma linha de letras acentuadas. Sem papel, "
                        "tampa aberta ou impressora desligada: \"erro: \" e o texto da tela, "
                        "nada é impresso; --sem-status não pergunta (impressoras que não "
                        "respondem). --modo é o número do modo de compatibilidade (0 padrão, 1 a "
                        "4, 6); --acentuacao a página de código do texto. Padrões: 32 colunas, "
                        "bobina 58, modo 0, sem acentos."),
         &comandoImprimirTeste},
        {QStringLiteral("vincular"),
         QStringLiteral("--cpf-cnpj TEXTO [--endereco URL] [--chave -] [--segundos S]"),
         QStringLiteral(
             "Pede um código de vinculação como a tela de vinculação (renovado quando expira) e "
             "imprime \"codigo CODIGO EXPIRACAO\" a cada código (expiração ISO 8601 em UTC; o "
             "código é vazio para a empresa de teste) e, quando o código é confirmado, "
             "\"vinculacao JSON\" (os campos do objeto \"data\" recebido, em JSON compacto). Nada "
             "é salvo. "
             "Endereço base e chave: as configurações de implantação (vinculacao_ws_url, "
             "vinculacao_ws_chave, ou as variáveis QUILORA_VINCULACAO_WS_URL e "
             "QUILORA_VINCULACAO_WS_CHAVE), salvo --endereco; --chave - lê a chave da entrada "
             "padrão (sem eco num terminal). Dados de vinculação inválidos ou uma mensagem maior "
             "que 64 KiB: erro. Sem vinculação em S segundos (padrão 600): erro."),
         &comandoVincular},
        {QStringLiteral("estado"), QStringLiteral("[--pasta DIR]"),
         QStringLiteral(
             "Mostra o estado que o Quilora grava a cada 10 s em estado.json na pasta de dados "
             "(a mesma do Quilora: QUILORA_DADOS ou \"dados\" do quilora.ini, senão a pasta "
             "do usuário; --pasta escolhe outra): balança, servidor, impressora, venda em "
             "andamento, última venda e bloqueio da senha. Sai com 1 quando a balança ou o "
             "servidor não respondem, quando o estado tem mais de 30 s (o Quilora parou ou "
             "travou) ou quando não há estado legível; 0 quando está tudo bem."),
         &comandoEstado},
    };
    return comandos;
}

QString ajudaDiagnostico() {
    QString texto = QStringLiteral("Uso: quilora-diagnostico COMANDO [opções]\n\nComandos:\n");
    // The three texts go to a single arg call, which replaces the markers in one pass; a percent
    // sign inside a description is therefore not taken for a marker. An entry without arguments,
    // such as portas, has an empty usage and its first line ends after the name and a space.
    for (const ComandoDiagnostico &comando : comandosDiagnostico()) {
        texto +=
            QStringLiteral("  %1 %2\n      %3\n").arg(comando.nome, comando.uso, comando.descricao);
    }
    // The variable names come from the constants that main reads, so the help and the lookup
    // cannot drift apart.
    texto +=
        QStringLiteral(
            "\nPara testes: a variável de ambiente %1 acrescenta portas (separadas como no "
            "PATH) no início da lista de portas, por exemplo pseudo-terminais de um "
            "simulador de balança; a variável %2 troca as pastas de nomes estáveis "
            "(/dev/serial/by-id e /dev/serial/by-path).\n")
            .arg(QLatin1String(variavelPortasExtras), QLatin1String(variavelPastasNomesEstaveis));
    return texto;
}

// The flush matters when standard output is a pipe: the C library then buffers in blocks, and a
// reader following peso would get its lines late and in bursts. The text is written as UTF-8
// whatever the locale.
void escreverLinha(const QString &linha) {
    std::fputs((linha + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Adds the prefix itself, so callers pass the bare text. The exit status is separate: a command
// still has to return 1 after calling it.
void escreverErro(const QString &texto) {
    std::fputs((QStringLiteral("erro: ") + texto + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}
