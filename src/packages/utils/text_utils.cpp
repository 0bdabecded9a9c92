/*
 * Stateless text helpers: blank tests, digit extraction, parsing of numbers with a decimal comma,
 * and spacing that lets a long text break or be cut between characters.
 */
#include "utils/text_utils.h"

namespace TextUtils {

bool isNullOrWhiteSpace(const std::optional<QString> &texto) {
    return !texto.has_value() || texto->trimmed().isEmpty();
}

bool notIsNullOrWhiteSpace(const std::optional<QString> &texto) {
    return !isNullOrWhiteSpace(texto);
}

QString extractNumbers(const std::optional<QString> &texto) {
    QString digitos;
    if (!texto) {
        return digitos;
    }
    // Only ASCII digits: other scripts' digits are not part of CPF, CNPJ or amounts.
    for (const QChar c : *texto) {
        if (c >= u'0' && c <= u'9') {
            digitos.append(c);
        }
    }
    return digitos;
}

double convertToDouble(const QString &texto) {
    QString normalizado = texto;
    // Order matters: "1.234,56" becomes "1234,56", then "1234.56". Swapping the steps would delete
    // the new decimal point and yield 123456.
    normalizado.remove(u'.');
    normalizado.replace(u',', u'.');
    bool ok = false;
    const double valor = normalizado.toDouble(&ok);
    if (!ok) {
        throw FormatoInvalidoException(QStringLiteral("Número inválido: \"%1\"").arg(texto));
    }
    return valor;
}

QString useCorrectEllipsis(const QString &texto) {
    constexpr QChar espacoZero(0x200B);
    QString resultado;
    // One separator before each UTF-16 unit plus a final one: "abc" needs 3 * 2 + 1 = 7.
    resultado.reserve(texto.size() * 2 + 1);
    for (qsizetype i = 0; i < texto.size(); ++i) {
        resultado.append(espacoZero);
        resultado.append(texto.at(i));
        // A surrogate pair is one character, so its halves stay together with no separator between
        // them.
        if (texto.at(i).isHighSurrogate() && i + 1 < texto.size() &&
            texto.at(i + 1).isLowSurrogate()) {
            resultado.append(texto.at(++i));
        }
    }
    resultado.append(espacoZero);
    return resultado;
}

} // namespace TextUtils
