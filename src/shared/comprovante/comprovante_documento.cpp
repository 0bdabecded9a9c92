/*
 * Lays out the ticket of a weighed service and sends it to the printer. The base class owns copies
 * of the settings and the comprovante that collects the lines; the derived class fills it in
 * montar, from the company header down to the cut, and build then passes it to _imprimir. The
 * lines appear on paper in the order of the calls, so moving a block in montar moves it on the
 * ticket.
 */
#include "comprovante/comprovante_documento.h"

#include "comprovante/barcode_utils.h"
#include "comprovante/impressao_comprovante_service.h"
#include "utils/format_utils.h"

#include <QRegularExpression>

#include <utility>

// The parameters share their names with the members and have been moved from, hence this-> in the
// later initialisers. Members are initialised in declaration order, so impressoraConfig and config
// must stay declared before comprovante.
ComprovanteDocumento::ComprovanteDocumento(ImpressoraConfigEntity impressoraConfig,
                                           VinculacaoEntity vinculacao,
                                           ComandasConfigEntity comandasConfig)
    : impressoraConfig(std::move(impressoraConfig))
    , vinculacao(std::move(vinculacao))
    , comandasConfig(std::move(comandasConfig))
    , config(this->impressoraConfig.configuracao.value())
    , comprovante(this->impressoraConfig.numeroColunas, config, this->impressoraConfig.acentuacao) {
}

// The service is a local of the coroutine, so it lives until the awaited print ends. The only
// value returned is true: a failure can reach the caller only as an exception.
QCoro::Task<bool> ComprovanteDocumento::_imprimir() {
    ImpressaoComprovanteService service(comprovante, impressoraConfig, config);
    co_await service.imprimir();
    co_return true;
}

ImprimirComandaDocumento::ImprimirComandaDocumento(AtendimentoEntity atendimento,
                                                   ImpressoraConfigEntity impressoraConfig,
                                                   VinculacaoEntity vinculacao,
                                                   ComandasConfigEntity comandasConfig)
    : ComprovanteDocumento(std::move(impressoraConfig), std::move(vinculacao),
                           std::move(comandasConfig))
    , atendimento(std::move(atendimento)) {}

// Eleven characters are taken as a CPF, any other length as a CNPJ: 11222333444455 becomes
// 11.222.333/4444-55. Text that does not match the pattern, such as one already punctuated, comes
// back unchanged.
QString ImprimirComandaDocumento::formatarCpfCnpj(const QString &cpfCnpj) {
    QString texto = cpfCnpj;
    if (texto.size() == 11) {
        static const QRegularExpression cpf(
            QStringLiteral("([0-9]{3})([0-9]{3})([0-9]{3})([0-9]{2})"));
        return texto.replace(cpf, QStringLiteral("\\1.\\2.\\3-\\4"));
    }
    static const QRegularExpression cnpj(
        QStringLiteral("([0-9]{2})([0-9]{3})([0-9]{3})([0-9]{4})([0-9]{2})"));
    return texto.replace(cnpj, QStringLiteral("\\1.\\2.\\3/\\4-\\5"));
}

// The prefix tells avulso services (3) from the others (2), so equal numbers give different codes.
// "#12" becomes "0012", then 7 zeros fill the gap after the prefix: 200000000012, and
// 2000000000121 with the check digit. A number longer than 11 characters is not cut, so gerarEAN13
// throws on the length.
QString ImprimirComandaDocumento::codigoBarrasAtendimento(const AtendimentoEntity &atendimento) {
    const QString prefixo = atendimento.avulso ? QStringLiteral("3") : QStringLiteral("2");
    QString numero = atendimento.numeroAtendimento.value_or(QString());
    numero.remove(QLatin1Char('#'));
    numero = numero.rightJustified(4, QLatin1Char('0'));
    const qsizetype zeros = 12 - prefixo.size() - numero.size();
    const QString preenchimento = zeros > 0 ? QString(zeros, QLatin1Char('0')) : QString();
    return BarcodeUtils::gerarEAN13(prefixo + preenchimento + numero);
}

QCoro::Task<> ImprimirComandaDocumento::montar() {
    Comprovante &c = comprovante;
    const bool dobro = impressoraConfig.aumentarFonteImpressao;
    const int colunas = impressoraConfig.numeroColunas;
    // A label padded to the whole line (cut to colunas - 2 characters when longer).
    const auto linhaCheia = [&c, dobro](const QString &texto, bool negrito) {
        c.textLeftAndRight(texto, QStringLiteral(" "), {.bold = negrito, .dobroAltura = dobro});
    };

    c.text(vinculacao.nomeEmpresa,
           {.alignment = ComprovanteAlignment::center, .bold = false, .dobroAltura = dobro});
    c.text(formatarCpfCnpj(vinculacao.cpfCnpj),
           {.alignment = ComprovanteAlignment::center, .bold = false, .dobroAltura = dobro});
    c.hr(QStringLiteral(" "));

    const bool temNumero = atendimento.numeroAtendimento.has_value();
    // A number that cannot be encoded throws here and ends montar, so build never gets to
    // _imprimir and no ticket comes out.
    if (temNumero && impressoraConfig.imprimirCodigoBarras) {
        const QString codigo = codigoBarrasAtendimento(atendimento);
        co_await c.barCode(codigo);
    }
    if (temNumero) {
        c.text(QStringLiteral("Atendimento: ") + *atendimento.numeroAtendimento,
               {.alignment = ComprovanteAlignment::left, .bold = false, .dobroAltura = dobro});
        c.hr(QStringLiteral(" "));
    }

    // produto.precoVenda changes meaning between the branches: for a livre service it is the fixed
    // amount to pay, printed below the weighed total from precoPesagem; otherwise it is the price
    // per kg, the weight comes from qtd and the total from precoFinal.
    if (atendimento.livre) {
        linhaCheia(QStringLiteral("Peso: %1 kg").arg(FormatUtils::numberFormat(atendimento.peso)),
                   true);
        linhaCheia(QStringLiteral("Preço por kg: ") + FormatUtils::money(atendimento.precoVendaKg),
                   false);
        linhaCheia(QStringLiteral("Total: ") + FormatUtils::money(atendimento.precoPesagem), true);
        c.hr(QStringLiteral(" "));
        linhaCheia(QStringLiteral("TOTAL A PAGAR: ") +
                       FormatUtils::money(atendimento.produto.precoVenda),
                   true);
        c.hr(QStringLiteral(" "));
        c.hr(QStringLiteral(" "));
        c.text(QStringLiteral("> BUFFET LIVRE <"),
               {.alignment = ComprovanteAlignment::center, .bold = true, .dobroAltura = dobro});
        c.hr(QStringLiteral(" "));
    } else {
        linhaCheia(QStringLiteral("Peso: %1 kg").arg(FormatUtils::numberFormat(atendimento.qtd)),
                   false);
        linhaCheia(QStringLiteral("Preço por kg: ") +
                       FormatUtils::money(atendimento.produto.precoVenda),
                   false);
        linhaCheia(QStringLiteral("Total: ") + FormatUtils::money(atendimento.precoFinal), true);
    }

    c.hr(QStringLiteral(" "));
    c.hr(QStringLiteral("="));

    const QStringList &itens = comandasConfig.itensComanda;
    // With no items configured the table is left out, its heading included.
    if (!itens.isEmpty()) {
        c.textLeftAndRight(QStringLiteral("Item"), QStringLiteral("Qtd"),
                           {.bold = true, .dobroAltura = dobro});
        c.hr(QStringLiteral("-"));
        for (const QString &item : itens) {
            // The right column stays blank, and a dashed row as wide as the line separates the
            // items. Neither call asks for double height, even when the heading has it.
            c.textLeftAndRight(item, QStringLiteral(" "));
            c.text(QString(colunas, QLatin1Char('-')));
        }
    }

    c.hr(QStringLiteral(" "));
    if (teste) {
        c.text(linhaAcentos);
    }
    // The time is taken from agora() while the ticket is assembled, not from the atendimento, so a
    // ticket printed again shows the new time.
    c.text(QStringLiteral("Data/Hora: ") + FormatUtils::formatted(agora()),
           {.alignment = ComprovanteAlignment::left, .bold = false, .dobroAltura = dobro});
    c.cut();
}

// montar has to finish first, since _imprimir sends comprovante as it stands.
QCoro::Task<bool> ImprimirComandaDocumento::build() {
    co_await montar();
    const bool impresso = co_await _imprimir();
    co_return impresso;
}
