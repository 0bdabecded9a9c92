/*
 * Checks the small helpers for text, numbers, dates and collections, mostly with tables of input
 * and expected output. Formatting follows Brazilian use, with a dot between thousands and a comma
 * before decimals. Missing input is passed as an empty optional and kept apart from malformed
 * input: the date parser returns no value for the first and throws FormatoInvalidoException for
 * the second. The date checks depend on the time zone that initTestCase sets before the other
 * slots run.
 */
#include "utils/collection_utils.h"
#include "utils/date_time_utils.h"
#include "utils/format_utils.h"
#include "utils/text_utils.h"

#include <QTimeZone>
#include <QtTest>

#include <list>
#include <vector>

using OptString = std::optional<QString>;
// Lets a data column hold a missing string, which is not the same as an empty one.
Q_DECLARE_METATYPE(OptString)

class TstTextFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void brancos_data();
    void brancos();
    void extractNumbers_data();
    void extractNumbers();
    void convertToDouble_data();
    void convertToDouble();
    void convertToDoubleInvalido_data();
    void convertToDoubleInvalido();
    void useCorrectEllipsis();
    void money_data();
    void money();
    void numberFormat_data();
    void numberFormat();
    void datas();
    void colecoes();
    void parseIfNotNull_data();
    void parseIfNotNull();
    void parseIfNotNullInvalido();
};

void TstTextFormat::initTestCase() {
    // Local time must differ from UTC for the conversion check to mean anything.
    qputenv("TZ", "America/Sao_Paulo");
    // Changing the variable does not by itself refresh a zone the C library has already loaded;
    // this call does.
    tzset();
}

void TstTextFormat::brancos_data() {
    QTest::addColumn<OptString>("texto");
    QTest::addColumn<bool>("branco");
    QTest::newRow("ausente") << OptString() << true;
    QTest::newRow("vazio") << OptString("") << true;
    QTest::newRow("espacos e tab") << OptString(" \t\n ") << true;
    // The no-break space counts as blank too.
    QTest::newRow("nbsp") << OptString(QStringLiteral("\u00a0")) << true;
    // Spaces around a letter do not make the text blank.
    QTest::newRow("texto") << OptString(" a ") << false;
}

void TstTextFormat::brancos() {
    QFETCH(OptString, texto);
    QFETCH(bool, branco);
    QCOMPARE(TextUtils::isNullOrWhiteSpace(texto), branco);
    QCOMPARE(TextUtils::notIsNullOrWhiteSpace(texto), !branco);
}

void TstTextFormat::extractNumbers_data() {
    QTest::addColumn<OptString>("texto");
    QTest::addColumn<QString>("digitos");
    QTest::newRow("cpf parcial") << OptString("12.345-6") << "123456";
    QTest::newRow("cnpj") << OptString("11.222.333/0001-81") << "11222333000181";
    // Blank and missing input both give an empty result instead of an error.
    QTest::newRow("brancos") << OptString("   ") << "";
    QTest::newRow("ausente") << OptString() << "";
    QTest::newRow("letras no meio") << OptString("a1b2 c3") << "123";
    // Digits of other scripts are not part of a document number.
    QTest::newRow("digitos arabes") << OptString(QStringLiteral("1\u0662 3")) << "13";
}

void TstTextFormat::extractNumbers() {
    QFETCH(OptString, texto);
    QFETCH(QString, digitos);
    QCOMPARE(TextUtils::extractNumbers(texto), digitos);
}

void TstTextFormat::convertToDouble_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("valor");
    // Dots are dropped as group marks and the comma becomes the decimal point, so 1.234,56 is read
    // as 1234.56.
    QTest::newRow("milhar e decimais") << "1.234,56" << 1234.56;
    QTest::newRow("milhoes") << "1.234.567,891" << 1234567.891;
    QTest::newRow("inteiro") << "42" << 42.0;
    QTest::newRow("negativo") << "-0,5" << -0.5;
    QTest::newRow("zeros a esquerda") << "0001234" << 1234.0;
}

void TstTextFormat::convertToDouble() {
    QFETCH(QString, texto);
    QFETCH(double, valor);
    // QCOMPARE allows a tiny relative difference between doubles, so the parsed value need not
    // match to the last bit.
    QCOMPARE(TextUtils::convertToDouble(texto), valor);
}

void TstTextFormat::convertToDoubleInvalido_data() {
    QTest::addColumn<QString>("texto");
    // Empty text is an error here, not zero.
    QTest::newRow("vazio") << "";
    QTest::newRow("letras") << "abc";
    QTest::newRow("digitos e letra") << "12a";
    QTest::newRow("duas virgulas") << "1,2,3";
}

void TstTextFormat::convertToDoubleInvalido() {
    QFETCH(QString, texto);
    QVERIFY_THROWS_EXCEPTION(FormatoInvalidoException, TextUtils::convertToDouble(texto));
}

void TstTextFormat::useCorrectEllipsis() {
    // U+200B is the zero-width space. It goes before, between and after the characters, so three
    // letters get four of them and an empty string gets one.
    const QString z(QChar(0x200B));
    QCOMPARE(TextUtils::useCorrectEllipsis(QStringLiteral("abc")),
             z + u'a' + z + u'b' + z + u'c' + z);
    QCOMPARE(TextUtils::useCorrectEllipsis(QString()), z);
    // A character outside the BMP stays one character.
    const QString emoji = QString::fromUcs4(U"\U0001F37D");
    // The emoji takes two UTF-16 units. A separator between them would split the surrogate pair
    // and ruin the character.
    QCOMPARE(TextUtils::useCorrectEllipsis(u'x' + emoji), z + u'x' + z + emoji + z);
}

void TstTextFormat::money_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    // The symbol and the amount are joined by a no-break space, U+00A0; an ordinary space would
    // fail the comparison.
    QTest::newRow("milhar") << 1234.5 << QStringLiteral("R$\u00a01.234,50");
    QTest::newRow("centavos") << 0.05 << QStringLiteral("R$\u00a00,05");
    QTest::newRow("arredonda") << 12.345678 << QStringLiteral("R$\u00a012,35");
    QTest::newRow("milhoes") << 1234567.0 << QStringLiteral("R$\u00a01.234.567,00");
}

void TstTextFormat::money() {
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(FormatUtils::money(valor), texto);
}

void TstTextFormat::numberFormat_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    // Three decimals are always written, so 1234.5 is padded to 1.234,500.
    QTest::newRow("peso") << 1234.5 << "1.234,500";
    QTest::newRow("gramas") << 0.35 << "0,350";
    QTest::newRow("zero") << 0.0 << "0,000";
    // The fourth decimal is a 5, and the expected result rounds up.
    QTest::newRow("arredonda") << 2.0005 << "2,001";
}

void TstTextFormat::numberFormat() {
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(FormatUtils::numberFormat(valor), texto);
}

void TstTextFormat::datas() {
    const QDateTime dataHora(QDate(2026, 3, 5), QTime(9, 7, 59));
    // The 59 seconds are cut off, not rounded into the next minute.
    QCOMPARE(FormatUtils::formatted(dataHora), QStringLiteral("05/03/2026 09:07"));
    QCOMPARE(FormatUtils::formattedOnlyShortDate(dataHora), QStringLiteral("05/03/26"));
    QCOMPARE(FormatUtils::formatted(QDateTime(QDate(2025, 12, 31), QTime(23, 59))),
             QStringLiteral("31/12/2025 23:59"));
}

void TstTextFormat::colecoes() {
    const QList<int> vazia;
    const QList<int> numeros{3, 8, 5, 10};
    const std::list<QString> nomes{QStringLiteral("ana"), QStringLiteral("bia")};

    QCOMPARE(CollectionUtils::firstOrNull(vazia), std::optional<int>());
    QCOMPARE(CollectionUtils::lastOrNull(vazia), std::optional<int>());
    QCOMPARE(CollectionUtils::firstOrNull(numeros), std::optional<int>(3));
    QCOMPARE(CollectionUtils::lastOrNull(numeros), std::optional<int>(10));
    // std::list has no random access, so the helper cannot rely on indexing.
    QCOMPARE(CollectionUtils::lastOrNull(nomes), std::optional<QString>(QStringLiteral("bia")));

    const auto par = [](int n) { return n % 2 == 0; };
    // Both 8 and 10 are even; the first in order wins.
    QCOMPARE(CollectionUtils::findOrNull(numeros, par), std::optional<int>(8));
    QCOMPARE(CollectionUtils::findOrNull(numeros, [](int n) { return n > 100; }),
             std::optional<int>());
    QCOMPARE(CollectionUtils::findOrNull(vazia, par), std::optional<int>());
    // A found value of 0 must come back as a present value and not be taken for nothing found.
    QCOMPARE(CollectionUtils::findOrNull(std::vector<int>{1, 0}, [](int n) { return n == 0; }),
             std::optional<int>(0));
}

void TstTextFormat::parseIfNotNull_data() {
    QTest::addColumn<OptString>("texto");
    QTest::addColumn<QDateTime>("esperado");
    QTest::addColumn<bool>("ausente");

    QTest::newRow("ausente") << OptString() << QDateTime() << true;
    QTest::newRow("branco") << OptString("  ") << QDateTime() << true;
    // São Paulo is three hours behind UTC on this date, so 12:07Z reads as 09:07 local.
    QTest::newRow("utc vira local")
        << OptString("2026-03-05T12:07:00Z")
        << QDateTime(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime) << false;
    // 09:07 at -05:00 is 14:07 UTC, which is 11:07 local. The 250 milliseconds must survive.
    QTest::newRow("com deslocamento")
        << OptString("2026-03-05T09:07:00.250-05:00")
        << QDateTime(QDate(2026, 3, 5), QTime(11, 7, 0, 250), Qt::LocalTime) << false;
    // Text without a zone is taken as local time and keeps its hour.
    QTest::newRow("sem fuso ja e local")
        << OptString("2026-03-05T09:07:00") << QDateTime(QDate(2026, 3, 5), QTime(9, 7)) << false;
    // A date alone means midnight, local time.
    QTest::newRow("so a data") << OptString("2026-03-05")
                               << QDateTime(QDate(2026, 3, 5), QTime(0, 0)) << false;
}

void TstTextFormat::parseIfNotNull() {
    QFETCH(OptString, texto);
    QFETCH(QDateTime, esperado);
    QFETCH(bool, ausente);
    const auto resultado = DateTimeUtils::parseIfNotNull(texto);
    QCOMPARE(resultado.has_value(), !ausente);
    if (resultado) {
        // QDateTime equality compares instants, so a result left in UTC would still equal the
        // expected one. The time spec and the clock time are checked separately to prove the
        // conversion.
        QCOMPARE(resultado->timeSpec(), Qt::LocalTime);
        QCOMPARE(*resultado, esperado);
        QCOMPARE(resultado->time(), esperado.time());
    }
}

void TstTextFormat::parseIfNotNullInvalido() {
    // A day-first date is not the ISO form the parser accepts, so it throws instead of passing for
    // a missing value.
    QVERIFY_THROWS_EXCEPTION(FormatoInvalidoException,
                             DateTimeUtils::parseIfNotNull(QStringLiteral("05/03/2026")));
}

QTEST_GUILESS_MAIN(TstTextFormat)
#include "tst_text_format.moc"
