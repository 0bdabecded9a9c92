/*
 * Checks form texts (required fields, CPF and CNPJ numbers) and the host and port of a server
 * address. The validator classes only decide whether an empty value counts as an error; the
 * check-digit arithmetic sits in `DocumentoFiscal`, which works on the digits `extractNumbers`
 * leaves. `InputValidator` runs the required check first and then its list, stopping at the first
 * error. Nothing is remembered between calls.
 */
#include "utils/validators.h"

#include "utils/text_utils.h"

namespace {

// The position must exist and hold an ASCII digit ('7' gives 7), so the length is checked before
// the digits are read.
int digito(const QString &digitos, qsizetype posicao) {
    return digitos.at(posicao).unicode() - u'0';
}

// Weighted sum from `inicio` down to position 0, weights 2, 3, ... (restarting at 2 after
// `pesoMaximo` when it is given).
int somaPonderada(const QString &digitos, qsizetype inicio, int pesoMaximo) {
    // With `pesoMaximo` 9 and `inicio` 11, positions 11 to 4 get weights 2 to 9 and positions 3 to
    // 0 get 2 to 5. With 0 the weight keeps growing.
    int soma = 0;
    int peso = 2;
    for (qsizetype i = inicio; i >= 0; --i) {
        soma += digito(digitos, i) * peso;
        ++peso;
        if (pesoMaximo > 0 && peso > pesoMaximo) {
            peso = 2;
        }
    }
    return soma;
}

// Digits 111444777 with `inicio` 8 sum to 162; 1620 % 11 is 3, the check digit. A remainder of 10
// has no single digit and becomes 0.
int digitoCpf(const QString &digitos, qsizetype inicio) {
    const int r = (somaPonderada(digitos, inicio, 0) * 10) % 11;
    return r == 10 ? 0 : r;
}

// Digits 112223330001 with `inicio` 11 sum to 102; 102 % 11 is 3, so the digit is 8. Remainders 0
// and 1 would give 11 and 10, hence the 0.
int digitoCnpj(const QString &digitos, qsizetype inicio) {
    const int r = somaPonderada(digitos, inicio, 9) % 11;
    return r < 2 ? 0 : 11 - r;
}

// White space is not empty here: "  " goes on to the CPF or CNPJ rule, has no digits and is
// reported as invalid.
bool vazio(const std::optional<QString> &value) {
    return !value || value->isEmpty();
}

} // namespace

namespace DocumentoFiscal {

bool cpfValido(const QString &texto) {
    const QString d = TextUtils::extractNumbers(texto);
    const qsizetype n = d.size();
    if (n < 11) {
        return false;
    }
    // One digit repeated would satisfy the arithmetic: eleven 1s sum to 54, and 540 % 11 is 1
    // again. `at(0)` relies on the length check above.
    if (d.count(d.at(0)) == n) {
        return false;
    }
    return digitoCpf(d, n - 3) == digito(d, 9) && digitoCpf(d, n - 2) == digito(d, 10);
}

bool cnpjValido(const QString &texto) {
    const QString d = TextUtils::extractNumbers(texto);
    const qsizetype n = d.size();
    // "All zeros" is checked on the digits themselves: reading a long digit run as an integer
    // would overflow.
    if (n > 0 && d.count(u'0') == n) {
        return false;
    }
    if (n < 14) {
        return false;
    }
    return digitoCnpj(d, n - 3) == digito(d, 12) && digitoCnpj(d, n - 2) == digito(d, 13);
}

} // namespace DocumentoFiscal

namespace EnderecoServidor {

bool hostValido(const QString &host) {
    // `front()` needs a non-empty text, so the emptiness test comes first.
    if (host.isEmpty() || host.size() > 253 || host.front() == u'-') {
        return false;
    }
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        // Explicit ranges keep out accented letters and non-ASCII digits, which Qt's `isLetter`
        // and `isDigit` would accept.
        const bool permitido = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                               (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u':';
        if (!permitido) {
            return false;
        }
    }
    return true;
}

std::optional<quint16> porta(const QString &texto) {
    // Five digits reach at most 99999, so the sum below cannot overflow an `int`. Leading zeros
    // pass: "00080" is 80.
    if (texto.isEmpty() || texto.size() > 5) {
        return std::nullopt;
    }
    int valor = 0;
    for (const QChar c : texto) {
        if (c.unicode() < u'0' || c.unicode() > u'9') {
            return std::nullopt;
        }
        valor = valor * 10 + (c.unicode() - u'0');
    }
    if (valor < 1 || valor > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(valor);
}

} // namespace EnderecoServidor

bool RequiredValidator::hasError(const std::optional<QString> &value) const {
    return TextUtils::isNullOrWhiteSpace(value);
}

bool CpfValidator::hasError(const std::optional<QString> &value) const {
    return !vazio(value) && !DocumentoFiscal::cpfValido(*value);
}

bool CnpjValidator::hasError(const std::optional<QString> &value) const {
    return !vazio(value) && !DocumentoFiscal::cnpjValido(*value);
}

bool CnpjCpfValidator::hasError(const std::optional<QString> &value) const {
    if (vazio(value)) {
        return false;
    }
    const QString digitos = TextUtils::extractNumbers(value);
    // Unlike the two validators above, a text such as "--" or "  " is no error here.
    if (digitos.isEmpty()) {
        return false;
    }
    // Twelve or thirteen digits take the CNPJ rule and fail there on length.
    return digitos.size() < 12 ? !DocumentoFiscal::cpfValido(digitos)
                               : !DocumentoFiscal::cnpjValido(digitos);
}

InputValidator::InputValidator(std::vector<std::shared_ptr<const Validator>> validators,
                               bool required, std::optional<QString> messageError)
    : m_validators(std::move(validators))
    , m_required(required)
    , m_messageError(std::move(messageError)) {}

std::optional<QString> InputValidator::validate(const std::optional<QString> &value) const {
    if (m_required) {
        const RequiredValidator obrigatorio;
        if (obrigatorio.hasError(value)) {
            // The custom message replaces only the required text; the listed validators keep their
            // own.
            return m_messageError.value_or(obrigatorio.getMessage());
        }
    }
    for (const auto &validator : m_validators) {
        if (validator->hasError(value)) {
            return validator->getMessage();
        }
    }
    return std::nullopt;
}

std::optional<QString> InputValidator::required(const std::optional<QString> &value,
                                                std::optional<QString> messageError) {
    return InputValidator({}, true, std::move(messageError)).validate(value);
}
