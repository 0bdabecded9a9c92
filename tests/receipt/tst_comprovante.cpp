/*
 * Pins down the exact bytes a receipt buffer produces, from printer commands to aligned text. A
 * mode number builds a `ComandosImpressora`, which goes with a column count into a `Comprovante`;
 * the calls under test append to its buffer, and the result is compared with a hand-written
 * sequence. Most comparisons first cut off the initialisation bytes, whose length depends on the
 * mode. Accent folding is also tested alone, and the code page test decodes the buffer back to
 * text. Tables feed most slots, so a new case is usually just another row.
 */
#include "receipt/comprovante.h"
#include "receipt/enum_printer_mode.h"
#include "receipt/texto_sem_acentos.h"
#include "support/coro_test.h"
#include "support/pagina_codigo.h"

#include <QTest>

#include <initializer_list>

namespace {

// `bytes` read as the code page `pagina` by the C library's converter, as UTF-8 text.
QByteArray B(std::initializer_list<int> valores) {
    // Builds the array from numbers, one byte per value. Command sequences contain zeros, as in
    // `B({27, 33, 0})`, and a C string literal would end at the zero.
    QByteArray b;
    for (int v : valores) {
        b.append(static_cast<char>(v));
    }
    return b;
}

QByteArray espacos(int n) {
    return QByteArray(n, ' ');
}

// Every control character and DEL.
QString controles() {
    QString texto;
    for (char16_t c = 0; c < 0x20; ++c) {
        texto += QChar(c);
    }
    // The line feed is left out because `text()` breaks lines at it instead of dropping it. That
    // leaves 31 control characters, and DEL makes 32.
    texto.remove(QLatin1Char('\n'));
    return texto + QChar(0x7F);
}

// The buffer after the initialisation bytes.
QByteArray semInicio(const Comprovante &c) {
    // The prefix is measured from the configuration because it varies: two bytes for ESC @, four
    // in mode 1. A code page selection would stay in the result, so this helper suits only buffers
    // built without one.
    return c.bytes().mid(c.config().comandoInicializacao().size());
}

} // namespace

class TstComprovante : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modos_data();
    void modos();
    void enumeracao_data();
    void enumeracao();
    void fonteAdaptativa_data();
    void fonteAdaptativa();
    void text_data();
    void text();
    void textLeftAndRight_data();
    void textLeftAndRight();
    void linhasCortesERegras_data();
    void linhasCortesERegras();
    void acentos_data();
    void acentos();
    void getBytesNaoEsvazia();
    void colunasInvalidas();
    void paginasDeCodigo_data();
    void paginasDeCodigo();
};

// Mode 0 is the baseline, and the numbers without a mode, 5 and 99, must give the same commands.
// Mode 2 differs from it only in `envioRapido`, mode 3 only in the cut, and modes 4 and 6 only in
// `avancoAposFaixa`.
void TstComprovante::modos_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<QByteArray>("inicio");
    QTest::addColumn<QByteArray>("corte");
    QTest::addColumn<QByteArray>("densidade");
    QTest::addColumn<bool>("fonteReduzida");
    QTest::addColumn<bool>("avancoAposFaixa");
    QTest::addColumn<bool>("envioRapido");

    const QByteArray esc64 = B({27, 64});
    const QByteArray escM = B({27, 109});
    QTest::newRow("desabilitado") << 0 << esc64 << escM << B({33}) << false << true << true;
    // Mode 1 does not send ESC @. It opens with a line feed and ESC ! 1, which selects the smaller
    // font, and its cut is a single zero byte.
    QTest::newRow("modo1") << 1 << B({10, 27, 33, 1}) << B({0}) << B({51}) << true << false
                           << false;
    QTest::newRow("modo2") << 2 << esc64 << escM << B({33}) << false << true << false;
    QTest::newRow("elgin") << 3 << esc64 << B({29, 86, 1}) << B({33}) << false << true << true;
    QTest::newRow("pos") << 4 << esc64 << escM << B({33}) << false << false << true;
    QTest::newRow("5 sem modo") << 5 << esc64 << escM << B({33}) << false << true << true;
    QTest::newRow("modo3") << 6 << esc64 << escM << B({33}) << false << false << true;
    QTest::newRow("desconhecido") << 99 << esc64 << escM << B({33}) << false << true << true;
}

void TstComprovante::modos() {
    QFETCH(int, modo);
    QFETCH(QByteArray, inicio);
    QFETCH(QByteArray, corte);
    QFETCH(QByteArray, densidade);
    QFETCH(bool, fonteReduzida);
    QFETCH(bool, avancoAposFaixa);
    QFETCH(bool, envioRapido);

    const ComandosImpressora config(modo);
    QCOMPARE(config.comandoInicializacao(), inicio);
    QCOMPARE(config.comandoCorte(), corte);
    QCOMPARE(config.densidadeImagem(), densidade);
    QCOMPARE(config.fonteReduzida(), fonteReduzida);
    QCOMPARE(config.avancoAposFaixa(), avancoAposFaixa);
    QCOMPARE(config.envioRapido(), envioRapido);
    // Never changed by a mode.
    QCOMPARE(config.comandoAvancoLinha(), B({10}));
    QCOMPARE(config.comandoImagem(), B({27, 42}));

    // A new buffer holds exactly the initialisation.
    const Comprovante comprovante(32, config);
    QCOMPARE(comprovante.bytes(), inicio);
}

void TstComprovante::enumeracao_data() {
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("existe");

    QTest::newRow("0") << 0 << QStringLiteral("Desabilitado (Padrão)") << true;
    QTest::newRow("1") << 1 << QStringLiteral("Modo 1") << true;
    QTest::newRow("2") << 2 << QStringLiteral("Modo 2") << true;
    QTest::newRow("3") << 3 << QStringLiteral("Elgin") << true;
    QTest::newRow("4") << 4 << QStringLiteral("POS") << true;
    QTest::newRow("6") << 6 << QStringLiteral("Modo 3") << true;
    // The numbering has a gap at 5. `ComandosImpressora` still accepts that number and uses the
    // defaults, but the enumeration must not offer it.
    QTest::newRow("5 sem modo") << 5 << QString() << false;
    QTest::newRow("-1") << -1 << QString() << false;
}

void TstComprovante::enumeracao() {
    QFETCH(int, numero);
    QFETCH(QString, texto);
    QFETCH(bool, existe);

    const auto porNumero = EnumPrinterMode::getByValue(numero);
    QCOMPARE(porNumero.has_value(), existe);
    // The optional is read only when the row says the mode exists. The lookup by text then has to
    // lead back to the same number, so no two modes may share a text.
    if (existe) {
        QCOMPARE(porNumero->displayText(), texto);
        const auto porTexto = EnumPrinterMode::getByText(texto);
        QVERIFY(porTexto.has_value());
        QCOMPARE(porTexto->value(), numero);
        // Exact text only.
        QVERIFY(!EnumPrinterMode::getByText(texto.toUpper() + u' ').has_value());
    }
}

// The argument of ESC ! is a sum of bits: 1 for the reduced font, 8 for bold and 16 for double
// height. Mode 1 always keeps its 1, so bold and double height there give 1 + 8 + 16 = 25.
void TstComprovante::fonteAdaptativa_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<bool>("negrito");
    QTest::addColumn<bool>("dobroAltura");
    QTest::addColumn<int>("n");

    QTest::newRow("padrão") << 0 << false << false << 0;
    QTest::newRow("negrito") << 0 << true << false << 8;
    QTest::newRow("dobro") << 0 << false << true << 16;
    QTest::newRow("negrito e dobro") << 0 << true << true << 24;
    QTest::newRow("modo1 padrão") << 1 << false << false << 1;
    QTest::newRow("modo1 negrito") << 1 << true << false << 9;
    QTest::newRow("modo1 negrito e dobro") << 1 << true << true << 25;
    QTest::newRow("elgin dobro") << 3 << false << true << 16;
}

void TstComprovante::fonteAdaptativa() {
    QFETCH(int, modo);
    QFETCH(bool, negrito);
    QFETCH(bool, dobroAltura);
    QFETCH(int, n);

    const ComandosImpressora config(modo);
    QCOMPARE(config.comandoDeFonteAdaptativo(negrito, dobroAltura), B({27, 33, n}));
    // Returning to the default is not always ESC ! 0. In mode 1 it has to be ESC ! 1, or the text
    // after a bold line would come out in the wide font.
    QCOMPARE(config.comandoRetornaFontePadrao(), B({27, 33, modo == 1 ? 1 : 0}));
}

void TstComprovante::text_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("colunas");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("alinhamento");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("dobroAltura");
    QTest::addColumn<QByteArray>("esperado");

    // The alignment travels through the table as an int and is cast back in `text()`, so the enum
    // needs no metatype of its own.
    const int esq = int(ComprovanteAlignment::left);
    const int centro = int(ComprovanteAlignment::center);
    const int dir = int(ComprovanteAlignment::right);
    const QByteArray padrao = B({27, 33, 0});
    const QByteArray lf = B({10});
    const QByteArray quarenta = "0123456789012345678901234567890123456789";

    // Plain text gets no font command in front, but the return to the default font follows the
    // line feed in every case.
    QTest::newRow("Ola") << 0 << 32 << "Ola" << esq << false << false
                         << B({79, 108, 97, 10, 27, 33, 0});
    QTest::newRow("modo1 negrito dobro")
        << 1 << 32 << "Ola" << esq << true << true << B({27, 33, 25}) + "Ola" + B({10, 27, 33, 1});
    QTest::newRow("negrito") << 0 << 32 << "A" << esq << true << false
                             << B({27, 33, 8}) + "A" + lf + padrao;
    // An odd remainder is rounded up: (32 - 5) / 2 = 13.5 gives 14 spaces. The next row has four
    // letters and gets the same 14 without rounding.
    QTest::newRow("centro 5 em 32")
        << 0 << 32 << "Teste" << centro << false << false << espacos(14) + "Teste" + lf + padrao;
    QTest::newRow("centro 4 em 32")
        << 0 << 32 << "Abcd" << centro << false << false << espacos(14) + "Abcd" + lf + padrao;
    QTest::newRow("direita") << 0 << 32 << "Teste" << dir << false << false
                             << espacos(27) + "Teste" + lf + padrao;
    // Long text is cut at the column count and each piece is aligned by itself. The first 32 bytes
    // fill their line, and the other 8 get (32 - 8) / 2 = 12 spaces.
    QTest::newRow("40 bytes centro")
        << 0 << 32 << QString::fromLatin1(quarenta) << centro << false << false
        << quarenta.left(32) + lf + espacos(12) + quarenta.mid(32) + lf + padrao;
    QTest::newRow("40 bytes direita")
        << 0 << 32 << QString::fromLatin1(quarenta) << dir << false << false
        << quarenta.left(32) + lf + espacos(24) + quarenta.mid(32) + lf + padrao;
    // A text that fits exactly gets neither padding nor an empty line after it. The same holds for
    // the 64 bytes below, which make two lines and not three.
    QTest::newRow("exatamente a largura centro")
        << 0 << 32 << QString::fromLatin1(quarenta.left(32)) << centro << false << false
        << quarenta.left(32) + lf + padrao;
    QTest::newRow("64 bytes em 32") << 0 << 32 << QString(64, u'x') << esq << false << false
                                    << QByteArray(32, 'x') + lf + QByteArray(32, 'x') + lf + padrao;
    QTest::newRow("48 colunas centro")
        << 0 << 48 << "Teste" << centro << false << false << espacos(22) + "Teste" + lf + padrao;
    // The final line break opens one more line, which is empty and still aligned: to the right,
    // that means 32 spaces before its line feed.
    QTest::newRow("quebras de linha")
        << 0 << 32 << "a\nbb\n"
        << dir << false << false
        << espacos(31) + "a" + lf + espacos(30) + "bb" + lf + espacos(32) + lf + padrao;
    // Both the cedilla and the no-break space are folded to ASCII, so each takes one byte in the
    // output.
    QTest::newRow("acento dobrado") << 0 << 32 << "Preço: R$\u00a01,50" << esq << false << false
                                    << "Preco: R$ 1,50" + lf + padrao;
    // Outside the table: the UTF-8 bytes count, 3 for the euro sign.
    QTest::newRow("euro centro") << 0 << 32 << "€" << centro << false << false
                                 << espacos(15) + "\xe2\x82\xac" + lf + padrao;
    QTest::newRow("vazio") << 0 << 32 << "" << esq << false << false << lf + padrao;
    // An empty text is centred like any other, with 32 / 2 = 16 spaces. Aligned to the left, as in
    // the row above, it gives only the line feed.
    QTest::newRow("vazio centro") << 0 << 32 << "" << centro << false << false
                                  << espacos(16) + lf + padrao;
    // Control characters of a text are no commands: removed before measuring.
    QTest::newRow("ESC e GS removidos")
        << 0 << 32
        << QString::fromLatin1("Ab\x1b@c\x1dV\x01"
                               "d\x7f")
        << centro << false << false << espacos(13) + "Ab@cVd" + lf + padrao;
    // Nothing printable is left, so the output equals that of an empty text: the line still ends
    // and the font is still reset.
    QTest::newRow("todos os controles")
        << 0 << 32 << controles() << esq << false << false << lf + padrao;
}

void TstComprovante::text() {
    QFETCH(int, modo);
    QFETCH(int, colunas);
    QFETCH(QString, texto);
    QFETCH(int, alinhamento);
    QFETCH(bool, bold);
    QFETCH(bool, dobroAltura);
    QFETCH(QByteArray, esperado);

    Comprovante comprovante(colunas, ComandosImpressora(modo));
    // The options are given in the order alignment, bold, double height. Bold and double height
    // are both bool, so swapping them would compile without complaint.
    comprovante.text(texto, {static_cast<ComprovanteAlignment>(alinhamento), bold, dobroAltura});
    QCOMPARE(semInicio(comprovante), esperado);
}

void TstComprovante::textLeftAndRight_data() {
    QTest::addColumn<int>("colunas");
    QTest::addColumn<QString>("esquerda");
    QTest::addColumn<QString>("direita");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("dobroAltura");
    QTest::addColumn<QByteArray>("esperado");

    const QByteArray fim = B({10, 27, 33, 0});
    // The right text is itself a space, so the 17 spaces are 16 of filling plus that one, and 15 +
    // 17 = 32.
    QTest::newRow("15 e espaço") << 32 << "Peso: 0,500 kg."
                                 << " " << false << false << "Peso: 0,500 kg." + espacos(17) + fim;
    // 20 + 11 = 31 leaves exactly the one column that must separate the two texts, so nothing is
    // cut.
    QTest::newRow("soma colunas - 1")
        << 32 << QString(20, u'a') << QString(11, u'b') << false << false
        << QByteArray(20, 'a') + " " + QByteArray(11, 'b') + fim;
    // The texts fill all 32 columns and leave no room for the separator. The left one gives way:
    // 32 - 12 - 1 = 19 letters remain, and the right one, which holds the price in other rows,
    // stays whole.
    QTest::newRow("soma exata: esquerda cortada")
        << 32 << QString(20, u'a') << QString(12, u'b') << false << false
        << QByteArray(19, 'a') + " " + QByteArray(12, 'b') + fim;
    QTest::newRow("esquerda longa") << 32 << QString(40, u'a') << "R$ 9,99" << false << false
                                    << QByteArray(24, 'a') + " R$ 9,99" + fim;
    // At one column less than the width, the left text shrinks to nothing, but the separating
    // space is still printed.
    QTest::newRow("direita colunas - 1")
        << 32 << "abc" << QString(31, u'b') << false << false << " " + QByteArray(31, 'b') + fim;
    // A right text wider than the line drops the left one altogether and is wrapped by itself,
    // here into 32 and 8 bytes.
    QTest::newRow("direita longa sozinha")
        << 32 << "abc" << QString(40, u'b') << false << false
        << QByteArray(32, 'b') + B({10}) + QByteArray(8, 'b') + fim;
    // Line breaks are removed here too, unlike in `text()`, because both texts share one line. The
    // widths count what is left: 4 + 25 + 3 = 32. The literal is split after `\x1b` because the
    // escape would otherwise take the "c" as another hex digit.
    QTest::newRow("controles fora da medida") << 32
                                              << QString::fromLatin1("Su\x1b"
                                                                     "co\r\n")
                                              << QString::fromLatin1("Qtd\x10\x14") << false
                                              << false << "Suco" + espacos(25) + "Qtd" + fim;
    // The no-break space counts as one column after folding, so the gap is 48 - 6 - 8 = 34. Double
    // height does not change the column count.
    QTest::newRow("negrito dobro 48")
        << 48 << "Total:"
        << "R$\u00a010,00" << true << true
        << B({27, 33, 24}) + "Total:" + espacos(34) + "R$ 10,00" + fim;
}

void TstComprovante::textLeftAndRight() {
    QFETCH(int, colunas);
    QFETCH(QString, esquerda);
    QFETCH(QString, direita);
    QFETCH(bool, bold);
    QFETCH(bool, dobroAltura);
    QFETCH(QByteArray, esperado);

    Comprovante comprovante(colunas, ComandosImpressora(0));
    comprovante.textLeftAndRight(esquerda, direita, {bold, dobroAltura});
    QCOMPARE(semInicio(comprovante), esperado);
}

// The operation is a small text that the test decodes: "line" with an optional count, "cut", or
// "hr" followed by the pattern of the rule.
void TstComprovante::linhasCortesERegras_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("colunas");
    QTest::addColumn<QString>("operacao");
    QTest::addColumn<QByteArray>("esperado");

    const QByteArray cincoLf(5, '\n');
    QTest::newRow("line") << 0 << 32 << "line" << B({10});
    QTest::newRow("line 3") << 0 << 32 << "line3" << B({10, 10, 10});
    // A count of zero appends nothing at all, not even the font command.
    QTest::newRow("line 0") << 0 << 32 << "line0" << QByteArray();
    // Five line feeds go before the cut command in each mode shown. Unlike text and rules, neither
    // `cut()` nor `line()` appends the return to the default font.
    QTest::newRow("cut padrão") << 0 << 32 << "cut" << cincoLf + B({27, 109});
    QTest::newRow("cut modo1") << 1 << 32 << "cut" << cincoLf + B({0});
    QTest::newRow("cut elgin") << 3 << 32 << "cut" << cincoLf + B({29, 86, 1});
    QTest::newRow("hr = 48") << 0 << 48 << "hr=" << QByteArray(48, '=') + B({10, 27, 33, 0});
    // The width counts characters, not repetitions: a pattern of two dashes still gives 32 dashes
    // and not 64.
    QTest::newRow("hr -- 32") << 0 << 32 << "hr--" << QByteArray(32, '-') + B({10, 27, 33, 0});
    QTest::newRow("hr espaço modo1") << 1 << 32 << "hr " << espacos(32) + B({10, 27, 33, 1});
    // An empty pattern has nothing to repeat, yet the line feed and the font command are still
    // written.
    QTest::newRow("hr vazio") << 0 << 32 << "hr" << B({10, 27, 33, 0});
    QTest::newRow("hr ESC") << 0 << 32 << "hr\x1b=" << QByteArray(32, '=') + B({10, 27, 33, 0});
}

void TstComprovante::linhasCortesERegras() {
    QFETCH(int, modo);
    QFETCH(int, colunas);
    QFETCH(QString, operacao);
    QFETCH(QByteArray, esperado);

    Comprovante comprovante(colunas, ComandosImpressora(modo));
    // The exact match must come before the prefix test. Otherwise "line" would reach the branch
    // with a count, where the empty rest converts to 0 and no line feed is written.
    if (operacao == u"line") {
        comprovante.line();
    } else if (operacao.startsWith(u"line")) {
        comprovante.line(operacao.mid(4).toInt());
    } else if (operacao == u"cut") {
        comprovante.cut();
    } else {
        comprovante.hr(operacao.mid(2));
    }
    QCOMPARE(semInicio(comprovante), esperado);
}

void TstComprovante::acentos_data() {
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<QString>("saida");

    QTest::newRow("minúsculas pt") << "áàâãäéèêëíìîïóòôõöúùûüçñ"
                                   << "aaaaaeeeeiiiiooooouuuucn";
    QTest::newRow("maiúsculas pt") << "ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑ"
                                   << "AAAAAEEEEIIIIOOOOOUUUUCN";
    QTest::newRow("outras latinas") << "ÅåØøÝýÿŸÐð"
                                    << "AaOoYyyYDd";
    // A ligature becomes two letters, so folding can lengthen a text. Column widths therefore have
    // to be taken from the folded text.
    QTest::newRow("ligaduras") << "ÆæŒœß"
                               << "AEaeOEoess";
    QTest::newRow("frase") << "Preço por kg: São João"
                           << "Preco por kg: Sao Joao";
    QTest::newRow("espaço sem quebra") << "R$\u00a01.234,50"
                                       << "R$ 1.234,50";
    // The accents here are separate combining characters after their letters. They have to
    // disappear without leaving a space or a mark, so five characters become three.
    QTest::newRow("decomposto") << "c\u0327a\u0303o"
                                << "cao";
    QTest::newRow("ascii intacto") << "Abc 123 !#$%&*()"
                                   << "Abc 123 !#$%&*()";
    // Characters without an entry pass through unchanged. `textoSemAcentos` neither drops them nor
    // puts a question mark in their place.
    QTest::newRow("fora da tabela") << "€ º ª ✓"
                                    << "€ º ª ✓";
}

void TstComprovante::acentos() {
    QFETCH(QString, entrada);
    QFETCH(QString, saida);
    QCOMPARE(textoSemAcentos(entrada), saida);
}

// Reading the buffer must not empty it. The second read returns the first one, initialisation
// included, plus the line feed added between them, so a caller that wants a fresh receipt needs a
// new object.
void TstComprovante::getBytesNaoEsvazia() {
    Comprovante comprovante(32, ComandosImpressora(0));
    comprovante.text(QStringLiteral("Ola"));
    const auto primeira = CoroTest::resultado(comprovante.getBytes());
    QVERIFY(primeira.has_value());
    QCOMPARE(*primeira, B({27, 64, 79, 108, 97, 10, 27, 33, 0}));
    comprovante.line();
    const auto segunda = CoroTest::resultado(comprovante.getBytes());
    QVERIFY(segunda.has_value());
    QCOMPARE(*segunda, *primeira + B({10}));
}

void TstComprovante::colunasInvalidas() {
    try {
        Comprovante comprovante(0, ComandosImpressora(0));
        // Reached only if the constructor accepts zero columns. QFAIL records the failure and
        // returns; it does not throw, so the handler below cannot hide it.
        QFAIL("zero colunas aceitas");
    } catch (const ComprovanteException &e) {
        QCOMPARE(e.message(), QStringLiteral("Número de colunas inválido: 0"));
    }
}

// The selection is ESC t (0x1b 0x74) and the printer's number for the page, which is unrelated to
// the page's name: 3 selects PC860 and 2 selects PC850. The last column is the name given to the
// decoder.
void TstComprovante::paginasDeCodigo_data() {
    QTest::addColumn<int>("acentuacao");
    QTest::addColumn<QByteArray>("selecao");
    QTest::addColumn<QByteArray>("pagina");
    QTest::newRow("PC860") << int(EnumAcentuacao::pc860) << B({0x1b, 0x74, 3})
                           << QByteArray("CP860");
    QTest::newRow("PC850") << int(EnumAcentuacao::pc850) << B({0x1b, 0x74, 2})
                           << QByteArray("CP850");
    QTest::newRow("WPC1252") << int(EnumAcentuacao::wpc1252) << B({0x1b, 0x74, 16})
                             << QByteArray("CP1252");
}

// The page is selected after ESC @ and every line is in it, one byte per letter, so a standard
// decoder of that page gives the text back; what the page lacks is folded, not garbled.
void TstComprovante::paginasDeCodigo() {
    QFETCH(int, acentuacao);
    QFETCH(QByteArray, selecao);
    QFETCH(QByteArray, pagina);
    // The optional is read without a check because the rows take their numbers from the
    // enumeration itself.
    const EnumAcentuacao escolhida = *EnumAcentuacao::getByValue(acentuacao);
    Comprovante c(32, ComandosImpressora(), escolhida);
    const QString acentos = QStringLiteral("ÇÃÕÁÉÍÓÚÂÊÔÀ");
    // The order matters: ESC @ resets the printer, so a page selected before it would be lost.
    QCOMPARE(c.bytes(), c.config().comandoInicializacao() + selecao);
    c.text(acentos + QStringLiteral(" feijão"));
    // "c" + combining cedilla is the same letter; the euro sign exists in WPC1252 only and has
    // no base letter; the arrow exists in none.
    c.text(QStringLiteral("c\u0327 \u20ac \u2192"));
    // `semInicio` would leave the page selection in front of the first line, so both prefixes are
    // skipped here.
    const QByteArray corpo =
        c.bytes().mid(c.config().comandoInicializacao().size() + selecao.size());
    // Index 0 is the first text and index 1 the second. Reading them with `value()` gives an empty
    // array for a missing line, so the comparison fails instead of the program crashing.
    const QList<QByteArray> linhas = corpo.split(0x0a);
    // 12 capitals and the 7 characters of " feijão" must take 19 bytes. In UTF-8 the same text
    // would need 32, because 13 of its letters are accented and take two bytes each.
    QCOMPARE(linhas.value(0).size(), acentos.size() + 7);
    QCOMPARE(decodificarPagina(linhas.value(0), pagina.constData()),
             acentos + QStringLiteral(" feijão"));
    // Each line after the first opens with the default font of the line before (ESC ! 0).
    QVERIFY(linhas.value(1).startsWith(c.config().comandoRetornaFontePadrao()));
    const QString segunda = decodificarPagina(
        linhas.value(1).mid(c.config().comandoRetornaFontePadrao().size()), pagina.constData());
    // The cedilla comes back as one composed letter. A character that the page lacks and that
    // cannot be folded becomes a question mark, so the arrow is "?" in the three pages and the
    // euro sign in two of them.
    QCOMPARE(segunda, escolhida == EnumAcentuacao::wpc1252 ? QStringLiteral("ç € ?")
                                                           : QStringLiteral("ç ? ?"));
}

QTEST_GUILESS_MAIN(TstComprovante)
#include "tst_comprovante.moc"
