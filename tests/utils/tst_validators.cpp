/*
 * Checks the CPF, CNPJ and required-field validators, and the InputValidator that chains them.
 * Fixed tables pair an optional value with the expected outcome, keeping an absent value apart
 * from an empty one. A random run then compares DocumentoFiscal with check digits computed here by
 * a separate route, so a mistake in one of the two calculations shows up as a disagreement.
 */
#include "utils/validators.h"

#include <QRandomGenerator>
#include <QtTest>

#include <optional>

using OptString = std::optional<QString>;
// QTest columns carry their values through the meta-type system, so the optional is declared to
// it.
Q_DECLARE_METATYPE(OptString)

namespace {

// Check digits computed the way the tax authority publishes them (weights from the left), to
// cross-check the right-to-left rule the validators implement.
QString comDigitosCpf(const QString &base9) {
    QString d = base9;
    // The first pass weighs nine digits from 10 down to 2; the second weighs ten, the new check
    // digit included, from 11 down to 2. For 529982247 the sums are 295 and 347, the remainders 9
    // and 6, and the digits appended 2 and 5.
    for (int pesoInicial : {10, 11}) {
        int soma = 0;
        for (int i = 0; i < d.size(); ++i) {
            soma += (d.at(i).unicode() - u'0') * (pesoInicial - i);
        }
        const int resto = soma % 11;
        // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
        d.append(QChar(u'0' + (resto < 2 ? 0 : 11 - resto)));
    }
    return d;
}

QString comDigitosCnpj(const QString &base12) {
    static const int pesos1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int pesos2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    QString d = base12;
    // The inner loop runs to the current length, 12 and then 13, which is just what each table
    // holds: the base must have exactly 12 digits. For 112223330001 the sums are 102 and 120, the
    // remainders 3 and 10, and the digits appended 8 and 1.
    for (const int *pesos : {pesos1, pesos2}) {
        int soma = 0;
        for (int i = 0; i < d.size(); ++i) {
            soma += (d.at(i).unicode() - u'0') * pesos[i];
        }
        const int resto = soma % 11;
        d.append(QChar(u'0' + (resto < 2 ? 0 : 11 - resto)));
    }
    return d;
}

QString digitosAleatorios(QRandomGenerator &gerador, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        s.append(QChar(u'0' + gerador.bounded(10)));
    }
    return s;
}

// Adds one to the last digit, with 9 wrapping to 0, so the result differs from the input in that
// digit alone. The text must not be empty.
QString trocarUltimo(const QString &d) {
    QString outro = d;
    outro[d.size() - 1] = QChar(u'0' + (d.back().unicode() - u'0' + 1) % 10);
    return outro;
}

} // namespace

class TstValidators : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void validadores_data();
    void validadores();
    void regrasIguaisAosDigitosOficiais();
    void inputValidator_data();
    void inputValidator();
    void requiredEstatico();
};

void TstValidators::validadores_data() {
    QTest::addColumn<QString>("validador");
    QTest::addColumn<OptString>("valor");
    QTest::addColumn<bool>("erro");

    // No value at all, which the validators may treat differently from OptString("").
    const OptString ausente;
    // CPF
    QTest::newRow("cpf valido mascarado") << "cpf" << OptString("529.982.247-25") << false;
    QTest::newRow("cpf valido so digitos") << "cpf" << OptString("52998224725") << false;
    QTest::newRow("cpf digito errado") << "cpf" << OptString("529.982.247-26") << true;
    // The right first check digit is 2. This row catches a rule that looks only at the last digit.
    QTest::newRow("cpf primeiro digito errado") << "cpf" << OptString("529.982.247-15") << true;
    QTest::newRow("cpf onze iguais") << "cpf" << OptString("111.111.111-11") << true;
    QTest::newRow("cpf zeros") << "cpf" << OptString("000.000.000-00") << true;
    QTest::newRow("cpf dez digitos") << "cpf" << OptString("5299822472") << true;
    QTest::newRow("cpf vazio") << "cpf" << OptString("") << false;
    QTest::newRow("cpf ausente") << "cpf" << ausente << false;
    QTest::newRow("cpf so letras") << "cpf" << OptString("abc") << true;
    // CNPJ
    QTest::newRow("cnpj valido") << "cnpj" << OptString("11.222.333/0001-81") << false;
    QTest::newRow("cnpj valido 2") << "cnpj" << OptString("11444777000161") << false;
    QTest::newRow("cnpj digito errado") << "cnpj" << OptString("11.222.333/0001-82") << true;
    QTest::newRow("cnpj primeiro digito errado")
        << "cnpj" << OptString("11.222.333/0001-91") << true;
    QTest::newRow("cnpj catorze zeros") << "cnpj" << OptString("00.000.000/0000-00") << true;
    QTest::newRow("cnpj treze digitos") << "cnpj" << OptString("1122233300018") << true;
    QTest::newRow("cnpj vazio") << "cnpj" << OptString("") << false;
    QTest::newRow("cnpj ausente") << "cnpj" << ausente << false;
    // A digit run too long for an integer must not crash the zero check.
    QTest::newRow("cnpj trinta zeros") << "cnpj" << OptString(QString(30, u'0')) << true;
    QTest::newRow("cnpj sem digitos") << "cnpj" << OptString("abc") << true;
    // CPF or CNPJ by the number of digits
    QTest::newRow("cpfcnpj cpf valido") << "cpfcnpj" << OptString("529.982.247-25") << false;
    QTest::newRow("cpfcnpj cpf invalido") << "cpfcnpj" << OptString("529.982.247-26") << true;
    QTest::newRow("cpfcnpj cnpj valido") << "cpfcnpj" << OptString("11.222.333/0001-81") << false;
    QTest::newRow("cpfcnpj cnpj invalido") << "cpfcnpj" << OptString("11.222.333/0001-82") << true;
    // Twelve digits fit neither the 11 of a CPF nor the 14 of a CNPJ.
    QTest::newRow("cpfcnpj doze digitos") << "cpfcnpj" << OptString("529982247251") << true;
    QTest::newRow("cpfcnpj dez digitos") << "cpfcnpj" << OptString("5299822472") << true;
    QTest::newRow("cpfcnpj vazio") << "cpfcnpj" << OptString("") << false;
    QTest::newRow("cpfcnpj ausente") << "cpfcnpj" << ausente << false;
    // Punctuation alone is no error for the combined validator, although letters alone are one for
    // "cpf" and "cnpj".
    QTest::newRow("cpfcnpj sem digitos") << "cpfcnpj" << OptString("./-") << false;
    // Required
    QTest::newRow("required ausente") << "required" << ausente << true;
    QTest::newRow("required vazio") << "required" << OptString("") << true;
    // Blanks count as nothing filled in.
    QTest::newRow("required brancos") << "required" << OptString(" \t ") << true;
    QTest::newRow("required preenchido") << "required" << OptString(" x ") << false;
}

void TstValidators::validadores() {
    QFETCH(QString, validador);
    QFETCH(OptString, valor);
    QFETCH(bool, erro);

    std::unique_ptr<Validator> v;
    QString mensagem;
    // The last branch takes every name not listed before it, so a misspelt name in the table would
    // run RequiredValidator.
    if (validador == u"cpf") {
        v = std::make_unique<CpfValidator>();
        mensagem = QStringLiteral("CPF inválido");
    } else if (validador == u"cnpj") {
        v = std::make_unique<CnpjValidator>();
        mensagem = QStringLiteral("CNPJ inválido");
    } else if (validador == u"cpfcnpj") {
        v = std::make_unique<CnpjCpfValidator>();
        mensagem = QStringLiteral("CPF/CNPJ inválido");
    } else {
        v = std::make_unique<RequiredValidator>();
        mensagem = QStringLiteral("Campo obrigatório");
    }
    QCOMPARE(v->hasError(valor), erro);
    // The message is checked for valid values too: it belongs to the validator and does not depend
    // on the result.
    QCOMPARE(v->getMessage(), mensagem);
}

void TstValidators::regrasIguaisAosDigitosOficiais() {
    // A fixed seed gives the same 2000 documents in every run, so a failure can be repeated.
    QRandomGenerator gerador(20260305);
    for (int i = 0; i < 2000; ++i) {
        const QString cpf = comDigitosCpf(digitosAleatorios(gerador, 9));
        // Eleven equal digits satisfy the arithmetic: 111111111 gives the sums 54 and 65, both
        // with remainder 10, and so the check digits 11. They are still expected to be refused.
        const bool todosIguais = cpf.count(cpf.at(0)) == cpf.size();
        QVERIFY2(DocumentoFiscal::cpfValido(cpf) == !todosIguais, qPrintable(cpf));
        // The last digit follows from the ones before it, so changing it alone must make the
        // number invalid.
        QVERIFY2(!DocumentoFiscal::cpfValido(trocarUltimo(cpf)), qPrintable(cpf));

        const QString cnpj = comDigitosCnpj(digitosAleatorios(gerador, 12));
        // For a CNPJ the exception is the number made only of zeros, whose check digits also come
        // out as 0.
        const bool zeros = cnpj.count(u'0') == cnpj.size();
        QVERIFY2(DocumentoFiscal::cnpjValido(cnpj) == !zeros, qPrintable(cnpj));
        QVERIFY2(!DocumentoFiscal::cnpjValido(trocarUltimo(cnpj)), qPrintable(cnpj));
    }
}

void TstValidators::inputValidator_data() {
    QTest::addColumn<bool>("required");
    QTest::addColumn<OptString>("messageError");
    QTest::addColumn<OptString>("valor");
    QTest::addColumn<OptString>("esperado");

    const OptString nada;
    QTest::newRow("opcional vazio") << false << nada << OptString("") << nada;
    QTest::newRow("opcional invalido")
        << false << nada << OptString("529.982.247-26") << OptString("CPF/CNPJ inválido");
    QTest::newRow("obrigatorio vazio")
        << true << nada << OptString("") << OptString("Campo obrigatório");
    QTest::newRow("obrigatorio ausente, mensagem propria")
        << true << OptString("Informe o documento") << nada << OptString("Informe o documento");
    // The custom message replaces only the required-field text: a value that is present but wrong
    // gets the validator's own message.
    QTest::newRow("obrigatorio invalido")
        << true << OptString("Informe o documento") << OptString("11.222.333/0001-82")
        << OptString("CPF/CNPJ inválido");
    // The accepted value has to satisfy both validators in the list, so it is a CNPJ.
    QTest::newRow("obrigatorio valido") << true << nada << OptString("11.222.333/0001-81") << nada;
}

void TstValidators::inputValidator() {
    QFETCH(bool, required);
    QFETCH(OptString, messageError);
    QFETCH(OptString, valor);
    QFETCH(OptString, esperado);

    // The first failing validator wins: CnpjCpf before Cnpj.
    const InputValidator validator(
        {std::make_shared<CnpjCpfValidator>(), std::make_shared<CnpjValidator>()}, required,
        messageError);
    // An empty optional means no error. The invalid CPF row shows the order, since CnpjValidator
    // would have answered "CNPJ inválido".
    QCOMPARE(validator.validate(valor), esperado);
}

// The static form covers three outcomes: blanks with the default text, an absent value with the
// caller's text, and a filled value with no error.
void TstValidators::requiredEstatico() {
    QCOMPARE(InputValidator::required(OptString("  ")), OptString("Campo obrigatório"));
    QCOMPARE(InputValidator::required(std::nullopt, QStringLiteral("Informe a senha")),
             OptString("Informe a senha"));
    QCOMPARE(InputValidator::required(OptString("1234")), OptString());
}

QTEST_GUILESS_MAIN(TstValidators)
#include "tst_validators.moc"
