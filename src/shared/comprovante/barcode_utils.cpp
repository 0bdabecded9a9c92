/*
 * Completes a 12-digit number with its check digit, rejecting a wrong length before looking at the
 * characters.
 */
#include "comprovante/barcode_utils.h"

#include "utils/text_utils.h"

namespace BarcodeUtils {

QString gerarEAN13(const QString &codigo) {
    if (codigo.size() != 12) {
        throw BarcodeException(
            QStringLiteral("EAN-13 precisa de 12 dígitos antes do dígito verificador"));
    }
    int soma = 0;
    for (qsizetype i = 0; i < codigo.size(); ++i) {
        const QChar c = codigo.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            throw FormatoInvalidoException(QStringLiteral("Número inválido: \"%1\"").arg(c));
        }
        const int digito = c.unicode() - '0';
        soma += (i % 2 == 0) ? digito : digito * 3;
    }
    // For 200000000012 the sum is 2 + 1 + 2 * 3 = 9, giving 1; the outer % 10 turns 10 into 0.
    const int verificador = (10 - soma % 10) % 10;
    return codigo + QString::number(verificador);
}

} // namespace BarcodeUtils
