/*
 * Builds receipts in memory and checks the lines, fonts and bar codes they would print, without a
 * printer. The helpers turn a few values into entities and expected lines, and the data slots
 * combine them into tables. The main test fixes the clock, runs the layout coroutine to its end,
 * decodes the bytes with the bar code reader and compares the result with the table. The other
 * tests call the static functions directly: document masks, EAN-13 check digits, codes from
 * service numbers and the sample ticket.
 */
#include "comprovante/barcode_utils.h"
#include "comprovante/comprovante_documento.h"
#include "comprovante/comprovante_service.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/coro_test.h"
#include "utils/text_utils.h"

#include <QTest>

using LeitorCodigoBarras::LinhaImpressa;

namespace {

// One expected printed line: text and font.
struct Linha {
    // Padding spaces stay in the text, so they are part of the comparison.
    QString texto;
    bool negrito = false;
    bool dobro = false;

    // Compares all three members, so the right text in the wrong font still counts as a
    // difference.
    bool operator==(const Linha &) const = default;
};

// Day and month are different single digits, so "05/03/2024 14:07" shows both the zero padding and
// the day-before-month order.
const QDateTime relogio(QDate(2024, 3, 5), QTime(14, 7));

// Centres with leading spaces only and adds nothing on the right. An odd leftover column goes to
// the left: "Quilora" has 7 characters, so 32 columns give (32 - 7 + 1) / 2 = 13 spaces and 48
// columns give 21.
QString centro(const QString &texto, int colunas) {
    return QString((colunas - texto.size() + 1) / 2, QLatin1Char(' ')) + texto;
}
// A label line padded to the whole width.
QString cheia(const QString &texto, int colunas) {
    // leftJustified does not truncate here: a text wider than colunas comes back whole, so the cut
    // item in the table is written already shortened.
    return texto.leftJustified(colunas, QLatin1Char(' '));
}
// With ' ' this is a blank row made of colunas real spaces, which is not equal to an empty line.
QString regua(char c, int colunas) {
    return QString(colunas, QLatin1Char(c));
}

QList<Linha> linhasDe(const QList<LinhaImpressa> &impressas) {
    QList<Linha> linhas;
    for (const LinhaImpressa &l : impressas) {
        linhas << Linha{l.texto, l.negrito, l.dobroAltura};
    }
    return linhas;
}

// Dump for failure messages: N marks bold, D double height and '-' a flag that is off. The quotes
// make trailing spaces visible.
QString descrever(const QList<Linha> &linhas) {
    QStringList texto;
    for (const Linha &l : linhas) {
        // The printed text is substituted last, so a percent sign followed by a digit inside it is
        // not taken for another placeholder.
        texto << QStringLiteral("[%1%2] \"%3\"")
                     .arg(l.negrito ? QLatin1Char('N') : QLatin1Char('-'))
                     .arg(l.dobro ? QLatin1Char('D') : QLatin1Char('-'))
                     .arg(l.texto);
    }
    return texto.join(QLatin1Char('\n'));
}

ImpressoraConfigEntity impressora(int colunas, bool codigoBarras, bool fonteGrande) {
    ImpressoraConfigEntity i = ImpressoraConfigEntity::novo();
    i.habilitada = true;
    i.numeroColunas = colunas;
    i.imprimirCodigoBarras = codigoBarras;
    i.aumentarFonteImpressao = fonteGrande;
    return i;
}

// Takes the document as bare digits; the expected lines carry the mask, so the layout has to apply
// it.
VinculacaoEntity vinculacao(const QString &cpfCnpj) {
    VinculacaoEntity v;
    v.nomeEmpresa = QStringLiteral("Quilora");
    v.cpfCnpj = cpfCnpj;
    return v;
}

// Sale by weight: 0.35 kg at 59.90 is 20.965, given here already rounded to 20.97. An empty
// optional means a ticket without a service number.
AtendimentoEntity porPeso(std::optional<QString> numero) {
    AtendimentoEntity a;
    a.produto.descricao = QStringLiteral("Buffet por kg");
    a.produto.precoVenda = 59.9;
    a.qtd = 0.35;
    a.precoFinal = 20.97;
    a.numeroAtendimento = std::move(numero);
    a.precoPesagem = 20.97;
    a.precoVendaKg = 59.9;
    a.peso = 0.35;
    return a;
}

// Fixed-price sale that was also weighed: 1.2 kg at 69.90 is 83.88, while precoFinal is 79.90. The
// two totals differ, so printing one in place of the other breaks the expected lines. With avulso
// set, the bar code starts with 3 instead of 2.
AtendimentoEntity buffetLivre(std::optional<QString> numero) {
    AtendimentoEntity a;
    a.produto.descricao = QStringLiteral("Buffet livre");
    a.produto.precoVenda = 79.9;
    a.qtd = 1;
    a.precoFinal = 79.9;
    a.numeroAtendimento = std::move(numero);
    a.livre = true;
    a.precoPesagem = 83.88;
    a.precoVendaKg = 69.9;
    a.peso = 1.2;
    a.avulso = true;
    return a;
}

ComandasConfigEntity comandas(const QStringList &itens) {
    return ComandasConfigEntity(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa, true,
                                itens);
}

} // namespace

// Lets QtTest carry these lines in a data column. The macro specialises a Qt template, so it has
// to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Linha)

class TstComprovanteLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs private slots in declaration order and fills a test's table from the slot with
    // the same name plus "_data", so each pair must be renamed together.
    void linhaALinha_data();
    void linhaALinha();
    void numeroGrandeDemaisNaoMontaNada();
    void formatarCpfCnpj_data();
    void formatarCpfCnpj();
    void gerarEAN13_data();
    void gerarEAN13();
    void codigoBarrasAtendimento_data();
    void codigoBarrasAtendimento();
    void atendimentoTeste();
};

// Column names and types must match the QFETCH calls in linhaALinha exactly, as QtTest looks them
// up by name at run time. An empty codigos list means that no bar code may be printed.
void TstComprovanteLayout::linhaALinha_data() {
    QTest::addColumn<ImpressoraConfigEntity>("config");
    QTest::addColumn<QString>("cpfCnpj");
    QTest::addColumn<AtendimentoEntity>("atendimento");
    QTest::addColumn<QStringList>("itens");
    QTest::addColumn<QList<Linha>>("esperado");
    QTest::addColumn<QStringList>("codigos");

    // Closing lines shared by the rows: a blank row, the timestamp and five empty lines that feed
    // the paper before the cut. Of these, just the timestamp follows the large-font flag.
    const auto fim = [](int c, bool d) {
        return QList<Linha>{{regua(' ', c), false, false},
                            {QStringLiteral("Data/Hora: 05/03/2024 14:07"), false, d},
                            {},
                            {},
                            {},
                            {},
                            {}};
    };

    {
        const int c = 32;
        // A sale by weight has a bold total but a plain weight line. The header fills the width
        // exactly: 4 for "Item", 25 spaces and 3 for "Qtd" make 32. A dashed rule follows the
        // header and each item.
        QList<Linha> l{
            {centro(QStringLiteral("Quilora"), c)},
            {centro(QStringLiteral("11.222.333/0001-81"), c)},
            {regua(' ', c)},
            {QStringLiteral("Atendimento: #12")},
            {regua(' ', c)},
            {cheia(QStringLiteral("Peso: 0,350 kg"), c)},
            {cheia(QStringLiteral("Preco por kg: R$ 59,90"), c)},
            {cheia(QStringLiteral("Total: R$ 20,97"), c), true},
            {regua(' ', c)},
            {regua('=', c)},
            {QStringLiteral("Item") + QString(25, QLatin1Char(' ')) + QStringLiteral("Qtd"), true},
            {regua('-', c)},
            {cheia(QStringLiteral("Suco"), c)},
            {regua('-', c)},
            {cheia(QStringLiteral("Sobremesa"), c)},
            {regua('-', c)}};
        // The '#' stays on the "Atendimento" line but not in the code: 2 followed by 12 padded to
        // eleven digits is 200000000012. Its weighted sum is 2 + 1 + 3 x 2 = 9, so the check digit
        // is 1.
        QTest::newRow("32 colunas, por peso, codigo de barras, itens")
            << impressora(c, true, false) << QStringLiteral("11222333000181")
            << porPeso(QStringLiteral("#12"))
            << QStringList{QStringLiteral("Suco"), QStringLiteral("Sobremesa")}
            << (l + fim(c, false)) << QStringList{QStringLiteral("2000000000121")};
    }
    {
        const int c = 48;
        // A fixed-price sale makes the weight line bold and adds the amount to pay and a banner.
        // Large font doubles the text lines, while blank rows and rules keep normal height.
        // Without items the Item/Qtd header is absent and the ticket goes from the '=' rule to the
        // closing lines.
        QList<Linha> l{{centro(QStringLiteral("Quilora"), c), false, true},
                       {centro(QStringLiteral("123.456.789-09"), c), false, true},
                       {regua(' ', c)},
                       {QStringLiteral("Atendimento: 345"), false, true},
                       {regua(' ', c)},
                       {cheia(QStringLiteral("Peso: 1,200 kg"), c), true, true},
                       {cheia(QStringLiteral("Preco por kg: R$ 69,90"), c), false, true},
                       {cheia(QStringLiteral("Total: R$ 83,88"), c), true, true},
                       {regua(' ', c)},
                       {cheia(QStringLiteral("TOTAL A PAGAR: R$ 79,90"), c), true, true},
                       {regua(' ', c)},
                       {regua(' ', c)},
                       {centro(QStringLiteral("> BUFFET LIVRE <"), c), true, true},
                       {regua(' ', c)},
                       {regua(' ', c)},
                       {regua('=', c)}};
        // The base 300000000345 sums to 3 + 3 x 3 + 4 + 3 x 5 = 31, so the check digit is 9.
        QTest::newRow("48 colunas, buffet livre avulso, fonte grande, sem itens")
            << impressora(c, true, true) << QStringLiteral("12345678909")
            << buffetLivre(QStringLiteral("345")) << QStringList() << (l + fim(c, true))
            << QStringList{QStringLiteral("3000000003459")};
    }
    {
        const int c = 32;
        // No service number: neither bar code nor "Atendimento" line, even with the option on.
        QList<Linha> l{
            {centro(QStringLiteral("Quilora"), c), false, true},
            {centro(QStringLiteral("11.222.333/0001-81"), c), false, true},
            {regua(' ', c)},
            {cheia(QStringLiteral("Peso: 0,350 kg"), c), false, true},
            {cheia(QStringLiteral("Preco por kg: R$ 59,90"), c), false, true},
            {cheia(QStringLiteral("Total: R$ 20,97"), c), true, true},
            {regua(' ', c)},
            {regua('=', c)},
            {QStringLiteral("Item") + QString(25, QLatin1Char(' ')) + QStringLiteral("Qtd"), true,
             true},
            {regua('-', c)},
            {cheia(QStringLiteral("Um texto de item longo demais "), c)},
            {regua('-', c)}};
        // The item is cut to 30 characters, the last one a space, and then padded to 32. Item
        // lines stay at normal height even with the large font; just their header grows.
        QTest::newRow("32 colunas, sem numero, fonte grande, item cortado")
            << impressora(c, true, true) << QStringLiteral("11222333000181") << porPeso({})
            << QStringList{QStringLiteral("Um texto de item longo demais para a linha")}
            << (l + fim(c, true)) << QStringList();
    }
    {
        const int c = 48;
        QList<Linha> l{{centro(QStringLiteral("Quilora"), c)},
                       {QStringLiteral("   123.456.789-0")},
                       {regua(' ', c)},
                       {QStringLiteral("Atendimento: #12")},
                       {regua(' ', c)},
                       {cheia(QStringLiteral("Peso: 1,200 kg"), c), true},
                       {cheia(QStringLiteral("Preco por kg: R$ 69,90"), c)},
                       {cheia(QStringLiteral("Total: R$ 83,88"), c), true},
                       {regua(' ', c)},
                       {cheia(QStringLiteral("TOTAL A PAGAR: R$ 79,90"), c), true},
                       {regua(' ', c)},
                       {regua(' ', c)},
                       {centro(QStringLiteral("> BUFFET LIVRE <"), c), true},
                       {regua(' ', c)},
                       {regua(' ', c)},
                       {regua('=', c)}};
        // Ten digits fit neither mask, so they print as they came, after (48 - 10 + 1) / 2 = 19
        // spaces.
        l[1].texto = centro(QStringLiteral("1234567890"), c);
        // The service number still prints as text here; turning the option off removes just the
        // bar code.
        QTest::newRow("48 colunas, sem codigo de barras, documento sem mascara")
            << impressora(c, false, false) << QStringLiteral("1234567890")
            << buffetLivre(QStringLiteral("#12")) << QStringList() << (l + fim(c, false))
            << QStringList();
    }
}

void TstComprovanteLayout::linhaALinha() {
    QFETCH(ImpressoraConfigEntity, config);
    QFETCH(QString, cpfCnpj);
    QFETCH(AtendimentoEntity, atendimento);
    QFETCH(QStringList, itens);
    QFETCH(QList<Linha>, esperado);
    QFETCH(QStringList, codigos);

    ImprimirComandaDocumento documento(atendimento, config, vinculacao(cpfCnpj), comandas(itens));
    // Set before montar() runs, otherwise the "Data/Hora" line would carry the current time and
    // never match.
    documento.agora = [] { return relogio; };
    // executar hands back the exception that ended the coroutine, or null when it finished
    // normally.
    QVERIFY(!CoroTest::executar(documento.montar()));

    const auto lido = LeitorCodigoBarras::ler(documento.comprovante.bytes());
    QCOMPARE(lido.erros, QStringList());
    QCOMPARE(lido.inicializacoes, 1);
    QCOMPARE(lido.cortes, 1);
    const QList<Linha> linhas = linhasDe(lido.linhas);
    // Prints both lists in full, because a plain comparison of this type could not show which line
    // differs. Both dumps go into one arg() call, so placeholders inside the first are not
    // replaced by the second.
    QVERIFY2(linhas == esperado, qPrintable(QStringLiteral("obtido:\n%1\nesperado:\n%2")
                                                .arg(descrever(linhas), descrever(esperado))));
    QCOMPARE(lido.codigos(), codigos);
    // As many images as codes, so no printed image is left over beyond the expected bar codes.
    QCOMPARE(lido.imagens.size(), codigos.size());
    // The cut is the last thing on the paper.
    QVERIFY(documento.comprovante.bytes().endsWith(QByteArray("\n\n\n\n\n\x1b\x6d")));
}

// A 12-digit service number cannot become an EAN-13: the layout stops before the bar code.
void TstComprovanteLayout::numeroGrandeDemaisNaoMontaNada() {
    // The leading 2 plus these 12 digits makes 13, one more than the base of an EAN-13 takes.
    ImprimirComandaDocumento documento(porPeso(QStringLiteral("123456789012")),
                                       impressora(32, true, false),
                                       vinculacao(QStringLiteral("11222333000181")), comandas({}));
    const auto erro = CoroTest::executar(documento.montar());
    QVERIFY(erro);
    // The pointer has to be rethrown to read the message. An exception of another type is not
    // caught here and makes the test fail.
    try {
        std::rethrow_exception(erro);
    } catch (const BarcodeException &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("EAN-13 precisa de 12 dígitos antes do dígito verificador"));
    }
    // The bytes can still be read after the failure; they must hold neither an image nor a cut.
    const auto lido = LeitorCodigoBarras::ler(documento.comprovante.bytes());
    QCOMPARE(lido.imagens.size(), 0);
    QCOMPARE(lido.cortes, 0);
}

void TstComprovanteLayout::formatarCpfCnpj_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    QTest::newRow("cpf") << QStringLiteral("12345678909") << QStringLiteral("123.456.789-09");
    QTest::newRow("cnpj") << QStringLiteral("11222333000181")
                          << QStringLiteral("11.222.333/0001-81");
    // A masked CPF is as long as a bare CNPJ, so length alone must not choose the mask.
    QTest::newRow("cpf ja com mascara (14 caracteres)")
        << QStringLiteral("123.456.789-09") << QStringLiteral("123.456.789-09");
    QTest::newRow("11 caracteres sem digitos")
        << QStringLiteral("abcdefghijk") << QStringLiteral("abcdefghijk");
    QTest::newRow("texto curto") << QStringLiteral("123") << QStringLiteral("123");
    QTest::newRow("vazio") << QString() << QString();
    // Each run of 14 digits gets its own mask, which puts the second document right behind the
    // first.
    QTest::newRow("dois cnpj seguidos") << QStringLiteral("1122233300018199888777000166")
                                        << QStringLiteral("11.222.333/0001-8199.888.777/0001-66");
    QTest::newRow("12 digitos") << QStringLiteral("123456789012") << QStringLiteral("123456789012");
}

void TstComprovanteLayout::formatarCpfCnpj() {
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    QCOMPARE(ImprimirComandaDocumento::formatarCpfCnpj(entrada), saida);
}

void TstComprovanteLayout::gerarEAN13_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");
    QTest::addColumn<QString>("erro");
    const QString tamanho =
        QStringLiteral("EAN-13 precisa de 12 dígitos antes do dígito verificador");
    // Digits weigh 1 and 3 in turn: this base sums to 89, and 1 more reaches the next multiple of
    // ten.
    QTest::newRow("publicado 1") << QStringLiteral("400638133393")
                                 << QStringLiteral("4006381333931") << QString();
    QTest::newRow("publicado 2") << QStringLiteral("590123412345")
                                 << QStringLiteral("5901234123457") << QString();
    // The sum is already a multiple of ten (0 here, 100 in the next row), so the check digit must
    // be 0 and not 10.
    QTest::newRow("soma multipla de 10")
        << QStringLiteral("000000000000") << QStringLiteral("0000000000000") << QString();
    QTest::newRow("verificador 0")
        << QStringLiteral("212345678901") << QStringLiteral("2123456789010") << QString();
    QTest::newRow("11 digitos") << QStringLiteral("12345678901") << QString() << tamanho;
    QTest::newRow("13 digitos") << QStringLiteral("1234567890128") << QString() << tamanho;
    QTest::newRow("vazio") << QString() << QString() << tamanho;
    // Twelve characters pass the length rule, so the error comes from the letter and names it.
    QTest::newRow("letra") << QStringLiteral("20000000A012") << QString()
                           << QStringLiteral("Número inválido: \"A\"");
}

void TstComprovanteLayout::gerarEAN13() {
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    QFETCH(QString, erro);
    try {
        QCOMPARE(BarcodeUtils::gerarEAN13(entrada), saida);
        // Reached only when nothing was thrown, so a row that expects an error fails here at the
        // latest.
        QVERIFY(erro.isEmpty());
    } catch (const BarcodeException &e) {
        QCOMPARE(e.message(), erro);
    } catch (const FormatoInvalidoException &e) {
        QCOMPARE(e.message(), erro);
    }
}

void TstComprovanteLayout::codigoBarrasAtendimento_data() {
    QTest::addColumn<QString>("numero");
    QTest::addColumn<bool>("avulso");
    QTest::addColumn<QString>("codigo");
    QTest::newRow("#12") << QStringLiteral("#12") << false << QStringLiteral("2000000000121");
    QTest::newRow("1234") << QStringLiteral("1234") << false << QStringLiteral("2000000012346");
    QTest::newRow("avulso 345") << QStringLiteral("345") << true << QStringLiteral("3000000003459");
    // Eleven digits fill all the places after the prefix and leave no padding; one more digit is
    // already an error.
    QTest::newRow("11 digitos enche")
        << QStringLiteral("12345678901") << false << QStringLiteral("2123456789010");
    QTest::newRow("12 digitos") << QStringLiteral("123456789012") << false << QString();
    // The field holds an empty string, which is not the same as having no number: the code is
    // built from zeros, 2 + 00000000000, with check digit 8.
    QTest::newRow("vazio vira 0000") << QString() << false << QStringLiteral("2000000000008");
}

void TstComprovanteLayout::codigoBarrasAtendimento() {
    QFETCH(QString, numero);
    QFETCH(bool, avulso);
    QFETCH(QString, codigo);
    AtendimentoEntity a;
    a.numeroAtendimento = numero;
    a.avulso = avulso;
    try {
        QCOMPARE(ImprimirComandaDocumento::codigoBarrasAtendimento(a), codigo);
    } catch (const BarcodeException &e) {
        // An empty codigo marks the rows that must throw.
        QVERIFY(codigo.isEmpty());
        QCOMPARE(e.message(),
                 QStringLiteral("EAN-13 precisa de 12 dígitos antes do dígito verificador"));
    }
}

void TstComprovanteLayout::atendimentoTeste() {
    ImpressoraConfigEntity semCodigo = impressora(32, false, false);
    const AtendimentoEntity a = ComprovanteService::atendimentoTeste(semCodigo);
    QCOMPARE(a.produto.descricao, QStringLiteral("Produto Teste"));
    QCOMPARE(a.produto.precoVenda, 50.0);
    QCOMPARE(a.produto.casasDecimaisUnidade, 3);
    // 36 characters is the length of a UUID written with hyphens.
    QCOMPARE(a.produto.idExterno.size(), 36);
    QCOMPARE(a.qtd, 2.0);
    QCOMPARE(a.precoFinal, 100.0);
    // The sample gets a number only when the printer prints bar codes, as the second configuration
    // shows with "1234".
    QVERIFY(!a.numeroAtendimento.has_value());
    QVERIFY(!a.livre);
    QVERIFY(!a.avulso);
    QCOMPARE(a.precoPesagem, 100.0);
    QCOMPARE(a.precoVendaKg, 50.0);
    QCOMPARE(a.peso, 2.0);
    QCOMPARE(a.idVinculacao.size(), 36);
    QVERIFY(a.idVinculacao != a.produto.idExterno);
    ImpressoraConfigEntity comCodigo = impressora(32, true, false);
    QCOMPARE(ComprovanteService::atendimentoTeste(comCodigo).numeroAtendimento,
             std::optional<QString>(QStringLiteral("1234")));
}

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstComprovanteLayout)
#include "tst_comprovante_layout.moc"
