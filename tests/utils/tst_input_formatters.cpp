/*
 * Checks the text formatters twice: first as plain functions from an old and a new
 * TextEditingValue to a corrected one, then attached to a real QLineEdit and driven by key
 * presses. The decimal formatter reads the digits as a count of thousandths, and the masks place
 * digits among fixed separators. The CPF/CNPJ formatter also keeps state, since its mask changes
 * with the number of digits, so the order of steps within its tests matters. In the expected
 * values the caret counts as much as the text.
 */
#include "utils/input_formatters.h"
#include "widgets/line_edit_formatter.h"

#include <QLineEdit>
#include <QtTest>

// Lets the value be stored in a test data column and read back by QFETCH.
Q_DECLARE_METATYPE(TextEditingValue)

namespace QTest {
// QCOMPARE calls this to print a mismatch and frees the result with delete[], so the text has to
// be a fresh copy from qstrdup; the temporary byte array dies at the end of the statement.
template <> char *toString(const TextEditingValue &v) {
    return qstrdup(QStringLiteral("\"%1\" [%2, %3]")
                       .arg(v.text)
                       .arg(v.selectionBase)
                       .arg(v.selectionExtent)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {

TextEditingValue cursor(const QString &texto, int posicao) {
    return TextEditingValue::comCursor(texto, posicao);
}

TextEditingValue fim(const QString &texto) {
    return TextEditingValue::comCursorNoFim(texto);
}

} // namespace

class TstInputFormatters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decimal_data();
    void decimal();
    void mascara_data();
    void mascara();
    void cpfCnpjTrocaDeMascara();
    void campoDecimal();
    void campoCpfCnpj();
    void campoCpfCnpjApagarSeparadorNoMeio();
    void setTextProgramaticoNaoEFormatado();
};

void TstInputFormatters::decimal_data() {
    QTest::addColumn<TextEditingValue>("antes");
    QTest::addColumn<TextEditingValue>("depois");
    QTest::addColumn<TextEditingValue>("esperado");

    QTest::newRow("primeiro digito") << fim("") << fim("1") << fim("0,001");
    // The new digit lands after the old text, 0,0012, whose digits read as 12 thousandths, hence
    // 0,012.
    QTest::newRow("segundo digito") << fim("0,001") << fim("0,0012") << fim("0,012");
    QTest::newRow("quarto digito") << fim("0,123") << fim("0,1234") << fim("1,234");
    QTest::newRow("milhar") << fim("123,456") << fim("123,4567") << fim("1.234,567");
    // Deleting shifts the other way: 1,23 has the digits 123, which gives 0,123.
    QTest::newRow("apagar ultimo") << fim("1,234") << fim("1,23") << fim("0,123");
    // Digits that are all zero still show as 0,000; the field does not empty itself.
    QTest::newRow("apagar ate zero") << fim("0,001") << fim("0,00") << fim("0,000");
    // A caret at position 0 makes the formatter return the new value untouched. Without this,
    // clearing the field would bring the zeros back.
    QTest::newRow("tudo apagado: cursor no inicio fica")
        << fim("1,234") << cursor("", 0) << cursor("", 0);
    QTest::newRow("cursor no inicio nao formata")
        << cursor("0,001", 1) << cursor("90,001", 0) << cursor("90,001", 0);
    // The caret goes to the end even when the digit was typed in the middle.
    QTest::newRow("digito no meio") << cursor("1,234", 1) << cursor("15,234", 2) << fim("15,234");
    QTest::newRow("letra recusada") << fim("0,012") << fim("0,012a") << fim("0,012");
    QTest::newRow("colar com pontuacao") << fim("") << fim("1.234,567") << fim("1.234,567");
}

void TstInputFormatters::decimal() {
    QFETCH(TextEditingValue, antes);
    QFETCH(TextEditingValue, depois);
    QFETCH(TextEditingValue, esperado);
    // A new formatter for each row, so nothing carries over from the row before.
    auto formatter = InputMasked::decimal();
    QCOMPARE(formatter->casasDecimais(), 3);
    QCOMPARE(formatter->formatEditUpdate(antes, depois), esperado);
}

void TstInputFormatters::mascara_data() {
    QTest::addColumn<QString>("mascara");
    QTest::addColumn<TextEditingValue>("antes");
    QTest::addColumn<TextEditingValue>("depois");
    QTest::addColumn<TextEditingValue>("esperado");

    // Each # takes one digit and the other characters are separators, so this mask holds 11
    // digits.
    const QString cpf = QStringLiteral("###.###.###-##");
    QTest::newRow("separador so antes do proximo digito")
        << cpf << fim("529") << fim("5299") << fim("529.9");
    QTest::newRow("completo") << cpf << fim("529.982.247-2") << fim("529.982.247-25")
                              << fim("529.982.247-25");
    QTest::newRow("excedente descartado")
        << cpf << fim("529.982.247-25") << fim("529.982.247-259") << fim("529.982.247-25");
    QTest::newRow("letra descartada") << cpf << fim("529") << fim("529x") << fim("529");
    // Deleting the 9 leaves 529. with a trailing separator. No digit follows it any more, so it
    // goes too.
    QTest::newRow("backspace no fim leva o separador")
        << cpf << fim("529.9") << fim("529.") << fim("529");
    QTest::newRow("colar so digitos")
        << cpf << fim("") << fim("52998224725") << fim("529.982.247-25");
    // Caret after "529." and Backspace: the '.' goes and so does the '9' before it.
    QTest::newRow("backspace num separador apaga o digito anterior")
        << cpf << cursor("529.982", 4) << cursor("529982", 3) << cursor("529.82", 2);
    // Caret before '.' and Delete: the digit after it goes.
    QTest::newRow("delete num separador apaga o digito seguinte")
        << cpf << cursor("529.982", 3) << cursor("529982", 3) << cursor("529.82", 3);
    // Typing 1 after 52 gives the digits 5219982, regrouped as 521.998.2. Three digits stand
    // before the caret, so it stays at 3, ahead of the new separator.
    QTest::newRow("digito inserido no meio mantem o cursor apos ele")
        << cpf << cursor("529.982", 2) << cursor("5219.982", 3) << cursor("521.998.2", 3);
}

void TstInputFormatters::mascara() {
    QFETCH(QString, mascara);
    QFETCH(TextEditingValue, antes);
    QFETCH(TextEditingValue, depois);
    QFETCH(TextEditingValue, esperado);
    MaskTextInputFormatter formatter(mascara);
    const auto resultado = formatter.formatEditUpdate(antes, depois);
    QCOMPARE(resultado, esperado);
    // The formatter's stored text must agree with the value it has just returned.
    QCOMPARE(formatter.getMaskedText(), esperado.text);
}

void TstInputFormatters::cpfCnpjTrocaDeMascara() {
    auto formatter = InputMasked::cnpjCpf();
    QCOMPARE(formatter->getMask(), CpfCnpjTextInputFormatter::mascaraCpf);

    auto v = formatter->formatEditUpdate(fim(""), fim("52998224725"));
    QCOMPARE(v, fim("529.982.247-25"));
    QCOMPARE(formatter->getMask(), CpfCnpjTextInputFormatter::mascaraCpf);

    // The twelfth digit no longer fits a CPF, so the same digits are laid out again under the CNPJ
    // mask: 529982247251 becomes 52.998.224/7251.
    v = formatter->formatEditUpdate(v, fim(v.text + u'1'));
    QCOMPARE(v, fim("52.998.224/7251"));
    QCOMPARE(formatter->getMask(), CpfCnpjTextInputFormatter::mascaraCnpj);
    QCOMPARE(formatter->getUnmaskedText(), QStringLiteral("529982247251"));

    // Back to 11 digits, and the CPF mask returns with its own separators.
    v = formatter->formatEditUpdate(v, fim(QStringLiteral("52.998.224/725")));
    QCOMPARE(v, fim("529.982.247-25"));
    QCOMPARE(formatter->getMask(), CpfCnpjTextInputFormatter::mascaraCpf);

    // A pasted, masked CNPJ.
    v = formatter->formatEditUpdate(fim(""), fim(QStringLiteral("11.222.333/0001-81")));
    QCOMPARE(v, fim("11.222.333/0001-81"));
    // The CNPJ mask takes 14 digits, so the fifteenth is dropped and the text stays as it was.
    v = formatter->formatEditUpdate(v, fim(QStringLiteral("11.222.333/0001-819")));
    QCOMPARE(v, fim("11.222.333/0001-81"));
}

void TstInputFormatters::campoDecimal() {
    QLineEdit campo;
    LineEditFormatter::anexar(&campo, InputMasked::decimal());
    campo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&campo));

    const QStringList esperados = {"0,001",  "0,012",   "0,123",    "1,234",
                                   "12,345", "123,456", "1.234,567"};
    // Types 1 to 7 in turn; each key pushes the earlier digits one place to the left, and the
    // caret has to follow the end of the text.
    for (int i = 0; i < esperados.size(); ++i) {
        QTest::keyClick(&campo, static_cast<char>('1' + i));
        QCOMPARE(campo.text(), esperados.at(i));
        QCOMPARE(campo.cursorPosition(), campo.text().size());
    }
    // 1.234,567 loses its 7, and the remaining digits 123456 are read again as 123,456.
    QTest::keyClick(&campo, Qt::Key_Backspace);
    QCOMPARE(campo.text(), QStringLiteral("123,456"));
    QTest::keyClick(&campo, 'x');
    QCOMPARE(campo.text(), QStringLiteral("123,456"));

    // Select all and delete: the field empties and stays empty.
    QTest::keyClick(&campo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&campo, Qt::Key_Delete);
    QCOMPARE(campo.text(), QString());
    // The 5 gives 0,005 and the 0 then shifts it to 0,050, so the emptied field starts again from
    // nothing.
    QTest::keyClicks(&campo, QStringLiteral("50"));
    QCOMPARE(campo.text(), QStringLiteral("0,050"));
}

void TstInputFormatters::campoCpfCnpj() {
    QLineEdit campo;
    auto *adaptador = LineEditFormatter::anexar(&campo, InputMasked::cnpjCpf());
    // Refers to the formatter the field itself uses, so its mask can be checked between key
    // presses. The cast is unchecked and holds only while the adapter was attached with the result
    // of cnpjCpf().
    auto &formatter = static_cast<CpfCnpjTextInputFormatter &>(adaptador->formatter());
    campo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&campo));

    QTest::keyClicks(&campo, QStringLiteral("5299"));
    QCOMPARE(campo.text(), QStringLiteral("529.9"));
    QTest::keyClicks(&campo, QStringLiteral("8224725"));
    QCOMPARE(campo.text(), QStringLiteral("529.982.247-25"));
    QCOMPARE(formatter.getMask(), CpfCnpjTextInputFormatter::mascaraCpf);

    QTest::keyClick(&campo, '1');
    QCOMPARE(campo.text(), QStringLiteral("52.998.224/7251"));
    QCOMPARE(campo.cursorPosition(), campo.text().size());
    QCOMPARE(formatter.getMask(), CpfCnpjTextInputFormatter::mascaraCnpj);

    QTest::keyClick(&campo, Qt::Key_Backspace);
    QCOMPARE(campo.text(), QStringLiteral("529.982.247-25"));
    QCOMPARE(formatter.getMask(), CpfCnpjTextInputFormatter::mascaraCpf);

    // Backspace through the whole text never gets stuck on a separator.
    for (int i = 0; i < 11; ++i) {
        // The text has 14 characters but only 11 digits, so 11 presses empty it only if each one
        // removes a digit.
        QTest::keyClick(&campo, Qt::Key_Backspace);
    }
    QCOMPARE(campo.text(), QString());

    QTest::keyClicks(&campo, QStringLiteral("11222333000181"));
    QCOMPARE(campo.text(), QStringLiteral("11.222.333/0001-81"));
    QTest::keyClick(&campo, '9');
    QCOMPARE(campo.text(), QStringLiteral("11.222.333/0001-81"));
}

void TstInputFormatters::campoCpfCnpjApagarSeparadorNoMeio() {
    QLineEdit campo;
    LineEditFormatter::anexar(&campo, InputMasked::cnpjCpf());
    campo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&campo));
    QTest::keyClicks(&campo, QStringLiteral("52998224725"));
    campo.setCursorPosition(4); // after "529."
    // The key removes only the separator, so the formatter takes the 9 before it as well. The
    // digits left, 5298224725, close up as 529.822.472-5, with the caret after 52.
    QTest::keyClick(&campo, Qt::Key_Backspace);
    QCOMPARE(campo.text(), QStringLiteral("529.822.472-5"));
    QCOMPARE(campo.cursorPosition(), 2);
    // Typing there puts the digit back where it was.
    QTest::keyClick(&campo, '9');
    QCOMPARE(campo.text(), QStringLiteral("529.982.247-25"));
    QCOMPARE(campo.cursorPosition(), 3);
}

void TstInputFormatters::setTextProgramaticoNaoEFormatado() {
    QLineEdit campo;
    LineEditFormatter::anexar(&campo, InputMasked::decimal());
    campo.setText(QStringLiteral("7,500"));
    QCOMPARE(campo.text(), QStringLiteral("7,500"));
    // The next user edit starts from the text set by the program.
    campo.setCursorPosition(campo.text().size());
    // The edit gives 7,5001, whose digits read as 75001 thousandths: 75,001.
    QTest::keyClick(&campo, '1');
    QCOMPARE(campo.text(), QStringLiteral("75,001"));
}

// QLineEdit is a widget and needs a full application object, so the guiless main would not do
// here.
QTEST_MAIN(TstInputFormatters)
#include "tst_input_formatters.moc"
