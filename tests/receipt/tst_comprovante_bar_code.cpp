/*
 * Prints EAN-13 bar codes and reads the produced printer bytes back. A code goes through
 * Comprovante::barCode or straight into ComprovanteBarCode, and LeitorCodigoBarras rebuilds the
 * picture from the ESC commands and decodes it, so an encoding error shows up as a wrong digit or
 * a listed error. The byte layout is compared too, because a picture that decodes could still
 * carry a wrong header. A refused code must leave the receipt as it was.
 */
#include "receipt/comprovante.h"
#include "receipt/comprovante_bar_code.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/coro_test.h"

#include <QTest>

#include <initializer_list>

namespace {

// The cast lets values above 127 through, which a braced list of char would refuse as narrowing.
// Zero bytes are kept, where a C string would end early.
QByteArray B(std::initializer_list<int> valores) {
    QByteArray b;
    for (int v : valores) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// One code per first digit, so every L/G parity row is printed at least once.
const QStringList codigosValidos = {
    QStringLiteral("0123456789012"), QStringLiteral("1000000000009"),
    QStringLiteral("2000000012346"), QStringLiteral("3000000000007"),
    QStringLiteral("4006381333931"), QStringLiteral("5901234123457"),
    QStringLiteral("6123456789016"), QStringLiteral("7111111111110"),
    QStringLiteral("8999999999995"), QStringLiteral("9780201379624"),
};

} // namespace

// Qt Test runs a slot once per row of the _data slot with the same name plus that suffix, so the
// two must be renamed together.
class TstComprovanteBarCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void faixas_data();
    void faixas();
    void todosOsPrimeirosDigitos_data();
    void todosOsPrimeirosDigitos();
    void dozeDigitosGanhamVerificador();
    void codigoInvalido_data();
    void codigoInvalido();
    void intLowHigh_data();
    void intLowHigh();
    void comprovanteLidoDeVolta();
};

// The header is ESC * (27, 42), a density byte and the picture width as low and high byte: 94 + 1
// * 256 = 350 dots on narrow paper, 38 + 2 * 256 = 550 on wide.
void TstComprovanteBarCode::faixas_data() {
    QTest::addColumn<int>("colunas");
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("numeroFaixas");
    QTest::addColumn<QByteArray>("cabecalho");

    const QList<int> modos = {0, 1, 2, 3, 4, 6};
    for (int modo : modos) {
        const int densidade = modo == 1 ? 51 : 33;
        QTest::addRow("32 colunas modo %d", modo)
            << 32 << modo << 6 << B({27, 42, densidade, 94, 1});
        QTest::addRow("48 colunas modo %d", modo)
            << 48 << modo << 10 << B({27, 42, densidade, 38, 2});
    }
    // The width switches at 48 columns: 47 still gets 350 dots in 6 bands, and 64 gets no more
    // than 48 does.
    QTest::newRow("47 colunas") << 47 << 0 << 6 << B({27, 42, 33, 94, 1});
    QTest::newRow("64 colunas") << 64 << 0 << 10 << B({27, 42, 33, 38, 2});
}

void TstComprovanteBarCode::faixas() {
    QFETCH(int, colunas);
    QFETCH(int, modo);
    QFETCH(int, numeroFaixas);
    QFETCH(QByteArray, cabecalho);

    const QString codigo = QStringLiteral("2000000012346");
    const ComandosImpressora config(modo);
    Comprovante comprovante(colunas, config);
    // The receipt may already hold bytes at this point, such as an initialisation command, so they
    // are saved and cut off before the bands are measured.
    const QByteArray antes = comprovante.bytes();
    QVERIFY(!CoroTest::executar(comprovante.barCode(codigo)));
    QVERIFY(comprovante.bytes().startsWith(antes));
    const QByteArray faixas = comprovante.bytes().mid(antes.size());

    // Band by band: ESC 3 16, header, w columns of 3 bytes, LF when the mode wants it, ESC 2.
    const int w = colunas < 48 ? 350 : 550;
    const QByteArray lf = config.avancoAposFaixa() ? B({10}) : QByteArray();
    // For mode 0 and 32 columns this is 3 + 5 + 3 * 350 + 1 + 2 = 1061 bytes, and 1661 with 550
    // dots. Those two results are also checked as literals below, which guards the formula itself.
    const qsizetype tamanhoFaixa = 3 + cabecalho.size() + 3 * w + lf.size() + 2;
    QCOMPARE(faixas.size(), numeroFaixas * tamanhoFaixa);
    for (int f = 0; f < numeroFaixas; ++f) {
        const QByteArray faixa = faixas.mid(f * tamanhoFaixa, tamanhoFaixa);
        QCOMPARE(faixa.left(3), B({27, 51, 16}));
        QCOMPARE(faixa.mid(3, cabecalho.size()), cabecalho);
        QCOMPARE(faixa.right(2 + lf.size()), lf + B({27, 50}));
    }
    if (modo == 0) {
        QCOMPARE(tamanhoFaixa, colunas < 48 ? 1061 : 1661);
    }

    // Read back as the printer prints it: the same picture as drawn, and a scanner reads it.
    const auto lido = LeitorCodigoBarras::ler(faixas);
    QVERIFY2(lido.erros.isEmpty(), qPrintable(lido.erros.join(u"; ")));
    QCOMPARE(lido.linhas.size(), 0);
    QCOMPARE(lido.imagens.size(), 1);
    const auto &impressa = lido.imagens.first();
    QCOMPARE(impressa.faixas, numeroFaixas);
    QCOMPARE(impressa.codigos, QStringList{codigo});

    const QImage desenho = ComprovanteBarCode(codigo, colunas, config).desenhar();
    QCOMPARE(desenho.size(), QSize(w, w * 2 / 5));
    // The printed height is rounded up to whole bands of 24 rows: a drawing of 140 rows needs 6
    // bands, 144 rows, and one of 220 needs 10 bands, 240 rows.
    QCOMPARE(impressa.imagem.size(), QSize(w, numeroFaixas * 24));
    int diferentes = 0;
    int tinta = 0;
    for (int y = 0; y < impressa.imagem.height(); ++y) {
        for (int x = 0; x < w; ++x) {
            const bool pontoImpresso = qGray(impressa.imagem.pixel(x, y)) < 128;
            // Rows below the drawing count as white, so the 4 or 20 padding rows of the last band
            // must print blank. Testing the height first avoids asking for a pixel outside the
            // drawing.
            const bool pontoDesenhado = y < desenho.height() && qGray(desenho.pixel(x, y)) < 128;
            diferentes += pontoImpresso != pontoDesenhado;
            tinta += pontoImpresso;
        }
    }
    QCOMPARE(diferentes, 0);
    // Two blank pictures would also show no difference, so a minimum of black dots is required.
    QVERIFY(tinta > 1000);
}

void TstComprovanteBarCode::todosOsPrimeirosDigitos_data() {
    QTest::addColumn<int>("colunas");
    QTest::addColumn<QString>("codigo");
    for (const QString &codigo : codigosValidos) {
        QTest::addRow("32 %s", qPrintable(codigo)) << 32 << codigo;
        QTest::addRow("48 %s", qPrintable(codigo)) << 48 << codigo;
    }
}

// In EAN-13 the first digit has no bars of its own; it lies in the choice of L or G patterns for
// the six digits after it. A wrong parity row therefore changes that digit or makes the code
// unreadable.
void TstComprovanteBarCode::todosOsPrimeirosDigitos() {
    QFETCH(int, colunas);
    QFETCH(QString, codigo);

    const auto bytes = ComprovanteBarCode(codigo, colunas, ComandosImpressora(0)).construir();
    QCOMPARE(LeitorCodigoBarras::ler(bytes).codigos(), QStringList{codigo});
}

// With 12 digits the check digit is computed and appended. In 400638133393 the odd places add up
// to 20 and the even ones to 23; 20 + 3 * 23 = 89, and 1 more reaches 90, so the code ends in 1.
void TstComprovanteBarCode::dozeDigitosGanhamVerificador() {
    Comprovante comprovante(32, ComandosImpressora(0));
    QVERIFY(!CoroTest::executar(comprovante.barCode(QStringLiteral("400638133393"))));
    QCOMPARE(LeitorCodigoBarras::ler(comprovante.bytes()).codigos(),
             QStringList{QStringLiteral("4006381333931")});
    QCOMPARE(ComprovanteBarCode::validarEan13(QStringLiteral("200000001234")),
             QStringLiteral("2000000012346"));
}

void TstComprovanteBarCode::codigoInvalido_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("mensagem");

    const QString soDigitos =
        QStringLiteral("O código de barras EAN-13 deve conter apenas dígitos.");
    const QString tamanho = QStringLiteral("O código de barras EAN-13 deve ter 12 ou 13 dígitos.");
    const QString verificador =
        QStringLiteral("Dígito verificador do código de barras EAN-13 inválido.");
    QTest::newRow("vazio") << "" << tamanho;
    QTest::newRow("11 dígitos") << "40063813339" << tamanho;
    QTest::newRow("14 dígitos") << "40063813339310" << tamanho;
    QTest::newRow("letra") << "40063813339a1" << soDigitos;
    QTest::newRow("espaço") << "4006381333 31" << soDigitos;
    QTest::newRow("sinal") << "-400638133393" << soDigitos;
    // An Arabic-Indic three is a digit to QChar::isDigit, so the check has to accept 0 to 9 alone.
    // The length is 13, so it cannot be the reason for the refusal.
    QTest::newRow("dígito arábico") << QString::fromUtf8("40063813339٣1") << soDigitos;
    QTest::newRow("verificador errado") << "4006381333932" << verificador;
    QTest::newRow("verificador errado 0") << "2000000012340" << verificador;
}

void TstComprovanteBarCode::codigoInvalido() {
    QFETCH(QString, codigo);
    QFETCH(QString, mensagem);

    Comprovante comprovante(32, ComandosImpressora(0));
    // Text goes in first so that the final comparison covers a receipt with content: a refused
    // code may neither add part of a band nor drop earlier bytes.
    comprovante.text(QStringLiteral("Antes"));
    const QByteArray antes = comprovante.bytes();
    const auto erro = CoroTest::executar(comprovante.barCode(codigo));
    QVERIFY(erro);
    try {
        std::rethrow_exception(erro);
    } catch (const ComprovanteException &e) {
        QCOMPARE(e.message(), mensagem);
        QCOMPARE(e.toString(), QStringLiteral("Exception: ") + mensagem);
    } catch (...) {
        QFAIL("outro tipo de erro");
    }
    QCOMPARE(comprovante.bytes(), antes);
}

void TstComprovanteBarCode::intLowHigh_data() {
    QTest::addColumn<int>("valor");
    QTest::addColumn<bool>("aceito");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("0") << 0 << true << B({0, 0});
    QTest::newRow("255") << 255 << true << B({255, 0});
    QTest::newRow("256") << 256 << true << B({0, 1});
    QTest::newRow("350") << 350 << true << B({94, 1});
    QTest::newRow("550") << 550 << true << B({38, 2});
    QTest::newRow("65535") << 65535 << true << B({255, 255});
    // Above 65535 just the two low bytes remain: 65537 is 65536 + 1 and gives {1, 0}. The accepted
    // range ends at 8388608.
    QTest::newRow("65537") << 65537 << true << B({1, 0});
    QTest::newRow("8388608") << 8388608 << true << B({0, 0});
    QTest::newRow("8388609") << 8388609 << false << QByteArray();
    QTest::newRow("-1") << -1 << false << QByteArray();
    QTest::newRow("int max") << std::numeric_limits<int>::max() << false << QByteArray();
}

// A refused value that returns normally fails inside the try, and an accepted value that throws
// fails at the start of the catch.
void TstComprovanteBarCode::intLowHigh() {
    QFETCH(int, valor);
    QFETCH(bool, aceito);
    QFETCH(QByteArray, bytes);

    try {
        QCOMPARE(ComprovanteBarCode::intLowHigh(valor), bytes);
        QVERIFY(aceito);
    } catch (const ComprovanteException &e) {
        QVERIFY(!aceito);
        QCOMPARE(e.message(),
                 QStringLiteral("Number too large. Can only output up to 8388608 in 2 bytes"));
    }
}

// A whole ticket through the reader: text lines with their fonts, the bar code, the cut.
void TstComprovanteBarCode::comprovanteLidoDeVolta() {
    for (int modo : {0, 1, 3, 4}) {
        Comprovante comprovante(48, ComandosImpressora(modo));
        comprovante.text(QStringLiteral("Restaurante Açaí"),
                         {ComprovanteAlignment::center, true, false});
        comprovante.hr(QStringLiteral(" "));
        QVERIFY(!CoroTest::executar(comprovante.barCode(QStringLiteral("2000000012346"))));
        comprovante.text(QStringLiteral("Atendimento: 1234"), {.dobroAltura = true});
        comprovante.textLeftAndRight(QStringLiteral("Total:"), QStringLiteral("R$\u00a010,00"));
        comprovante.cut();
        const auto bytes = CoroTest::resultado(comprovante.getBytes());
        QVERIFY(bytes.has_value());

        const auto lido = LeitorCodigoBarras::ler(*bytes);
        QVERIFY2(lido.erros.isEmpty(), qPrintable(lido.erros.join(u"; ")));
        // The 16-character name is centred by (48 - 16) / 2 = 16 spaces, and the total line is
        // filled with 48 - 6 - 8 = 34. Accents are gone and the no-break space reads as a plain
        // one. The bar code does not count as a line.
        const QStringList esperadas = {QString(16, u' ') + QStringLiteral("Restaurante Acai"),
                                       QString(48, u' '),
                                       QStringLiteral("Atendimento: 1234"),
                                       QStringLiteral("Total:") + QString(34, u' ') +
                                           QStringLiteral("R$ 10,00"),
                                       QString(),
                                       QString(),
                                       QString(),
                                       QString(),
                                       QString()};
        // modo1 starts with a line feed of its own.
        QCOMPARE(lido.textos(), modo == 1 ? QStringList{QString()} + esperadas : esperadas);
        // The extra first line of mode 1 shifts each index by one. Line primeira + 3 follows the
        // tall line and shows that the tall font was switched off again.
        const int primeira = modo == 1 ? 1 : 0;
        QVERIFY(lido.linhas.at(primeira).negrito);
        QVERIFY(!lido.linhas.at(primeira).dobroAltura);
        QVERIFY(lido.linhas.at(primeira + 2).dobroAltura);
        QVERIFY(!lido.linhas.at(primeira + 2).negrito);
        QVERIFY(!lido.linhas.at(primeira + 3).dobroAltura);
        QCOMPARE(lido.linhas.at(primeira + 3).fonteReduzida, modo == 1);
        QCOMPARE(lido.codigos(), QStringList{QStringLiteral("2000000012346")});
        QCOMPARE(lido.cortes, modo == 1 ? 0 : 1);
        QCOMPARE(lido.inicializacoes, modo == 1 ? 0 : 1);
    }
}

// This main creates a QCoreApplication, so no display is needed. The moc output is included after
// the class because Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TstComprovanteBarCode)
#include "tst_comprovante_bar_code.moc"
