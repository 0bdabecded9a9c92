/*
 * Reads optional ISO 8601 text into local time, trying a date-time first and then a bare date;
 * text that neither accepts throws.
 */
#include "utils/date_time_utils.h"

#include "utils/text_utils.h"

std::optional<QDateTime> DateTimeUtils::parseIfNotNull(const std::optional<QString> &texto) {
    if (TextUtils::isNullOrWhiteSpace(texto)) {
        return std::nullopt;
    }
    const QString limpo = texto->trimmed();
    QDateTime dataHora = QDateTime::fromString(limpo, Qt::ISODateWithMs);
    if (!dataHora.isValid()) {
        // A date alone is a valid ISO 8601 text: midnight, local time.
        const QDate data = QDate::fromString(limpo, Qt::ISODate);
        if (data.isValid()) {
            dataHora = data.startOfDay();
        }
    }
    if (!dataHora.isValid()) {
        throw FormatoInvalidoException(QStringLiteral("Data inválida: \"%1\"").arg(limpo));
    }
    // An offset is converted here: "2024-05-01T12:00:00Z" becomes 09:00 at UTC-3.
    return dataHora.toLocalTime();
}
