/*
 * Turns command-line options into a printer record and sends a test ticket to that printer. The
 * options are checked in two passes: the first walks the list and refuses unknown names, the
 * second looks options up by name and converts their values. The record goes to ComprovanteService
 * twice, first to ask for the status and then, if nothing prevents printing, to print. Wrong
 * options are thrown as AppException and leave the coroutine uncaught, so the caller that awaits
 * it has to report them.
 */
#include "comando_imprimir_teste.h"

#include "comandos.h"

#include "comprovante/comprovante_service.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "utils/app_exception.h"

namespace {

// The value after `opcao`; none when the option is absent.
std::optional<QString> valorDe(const QStringList &argumentos, const QString &opcao) {
    // The first occurrence counts when an option is repeated. A following word that starts with --
    // is taken for the next option, so "--colunas --usb X" reports a missing value, while -5
    // passes as a value and is left to the later checks.
    const qsizetype i = argumentos.indexOf(opcao);
    if (i < 0) {
        return std::nullopt;
    }
    if (i + 1 >= argumentos.size() || argumentos.at(i + 1).startsWith(QLatin1String("--"))) {
        throw AppException(QStringLiteral("a opção %1 precisa de um valor").arg(opcao));
    }
    return argumentos.at(i + 1);
}

int inteiroDe(const QString &opcao, const QString &texto) {
    bool ok = false;
    // toInt takes the whole text or nothing: 32x, an empty text and a number too large for int are
    // all refused.
    const int valor = texto.toInt(&ok);
    if (!ok) {
        throw AppException(QStringLiteral("valor inválido para %1: %2").arg(opcao, texto));
    }
    return valor;
}

} // namespace

ImpressoraConfigEntity impressoraDasOpcoes(const QStringList &argumentos) {
    static const QStringList comValor{QStringLiteral("--rede"),    QStringLiteral("--usb"),
                                      QStringLiteral("--colunas"), QStringLiteral("--bobina"),
                                      QStringLiteral("--modo"),    QStringLiteral("--acentuacao")};
    static const QStringList semValor{QStringLiteral("--codigo-barras"),
                                      QStringLiteral("--fonte-grande"),
                                      QStringLiteral("--sem-status")};
    // Steps over the value of an option that takes one: in "--colunas 48 --fonte-grande", index 0
    // matches, 48 at index 1 is skipped and the walk goes on at 2. A missing value passes this
    // loop and is caught by valorDe.
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        if (comValor.contains(argumentos.at(i))) {
            ++i;
        } else if (!semValor.contains(argumentos.at(i))) {
            throw AppException(QStringLiteral("opção desconhecida: %1").arg(argumentos.at(i)));
        }
    }

    ImpressoraConfigEntity impressora = ImpressoraConfigEntity::novo();
    impressora.habilitada = true;
    const auto rede = valorDe(argumentos, QStringLiteral("--rede"));
    const auto usb = valorDe(argumentos, QStringLiteral("--usb"));
    // Equal means both given or neither given; past this point exactly one of the two holds a
    // value.
    if (rede.has_value() == usb.has_value()) {
        throw AppException(QStringLiteral("informe a impressora com --rede HOST:PORTA ou --usb "
                                          "CAMINHO (apenas um)"));
    }
    if (rede) {
        impressora.tipoComunicacaoImpressora = EnumPrinterType::network;
        impressora.ipComunicacao = rede;
    } else {
        impressora.tipoComunicacaoImpressora = EnumPrinterType::usbSerial;
        impressora.portaComunicacao = usb;
    }
    if (const auto colunas = valorDe(argumentos, QStringLiteral("--colunas"))) {
        impressora.numeroColunas = inteiroDe(QStringLiteral("--colunas"), *colunas);
        if (impressora.numeroColunas < 1) {
            throw AppException(QStringLiteral("valor inválido para --colunas: %1").arg(*colunas));
        }
    }
    if (const auto bobina = valorDe(argumentos, QStringLiteral("--bobina"))) {
        const auto tamanho =
            EnumTamanhoBobinaImpressora::getByValue(inteiroDe(QStringLiteral("--bobina"), *bobina));
        if (!tamanho) {
            throw AppException(QStringLiteral("valor inválido para --bobina: %1").arg(*bobina));
        }
        impressora.tamanhoBobinaImpressora = *tamanho;
    }
    if (const auto modo = valorDe(argumentos, QStringLiteral("--modo"))) {
        const auto valor = EnumPrinterMode::getByValue(inteiroDe(QStringLiteral("--modo"), *modo));
        if (!valor) {
            throw AppException(QStringLiteral("valor inválido para --modo: %1").arg(*modo));
        }
        impressora.configuracao = *valor;
    }
    if (const auto acentuacao = valorDe(argumentos, QStringLiteral("--acentuacao"))) {
        const auto valor = EnumAcentuacao::porNome(*acentuacao);
        if (!valor) {
            throw AppException(
                QStringLiteral("valor inválido para --acentuacao: %1").arg(*acentuacao));
        }
        impressora.acentuacao = *valor;
    }
    // Set whether or not the flags are given, so these three do not keep what novo() chose.
    impressora.consultarStatus = !argumentos.contains(QStringLiteral("--sem-status"));
    impressora.imprimirCodigoBarras = argumentos.contains(QStringLiteral("--codigo-barras"));
    impressora.aumentarFonteImpressao = argumentos.contains(QStringLiteral("--fonte-grande"));
    return impressora;
}

QCoro::Task<int> comandoImprimirTeste(QStringList argumentos) {
    const ImpressoraConfigEntity impressora = impressoraDasOpcoes(argumentos);
    VinculacaoEntity vinculacao;
    vinculacao.nomeEmpresa = QStringLiteral("Quilora");
    vinculacao.cpfCnpj = QStringLiteral("11222333000181");
    ComprovanteService service;
    const EstadoImpressora estado = co_await service.consultarStatus(impressora);
    if (estado.impedeImpressao()) {
        escreverErro(estado.displayText());
        co_return 1;
    }
    // Low paper that does not prevent printing gets a warning on standard output, and the ticket
    // is still sent.
    if (estado == EstadoImpressora::poucoPapel) {
        escreverLinha(QStringLiteral("aviso: ") + estado.displayText());
    }
    co_await service.imprimirTeste(impressora, vinculacao);
    escreverLinha(QStringLiteral("comprovante de teste enviado"));
    co_return 0;
}
