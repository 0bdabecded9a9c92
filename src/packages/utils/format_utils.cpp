/*
 * Formats numbers, money and dates the Brazilian way, whatever locale the computer uses, with one
 * shared QLocale.
 */
#include "utils/format_utils.h"

#include <QLocale>

namespace {

const QLocale &localeBrasil() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

} // namespace

namespace FormatUtils {

QString money(double valor) {
    return localeBrasil().toCurrencyString(valor, QStringLiteral("R$"), 2).trimmed();
}

QString numberFormat(double valor) {
    return numberFormat(valor, 3);
}

QString numberFormat(double valor, int casasDecimais) {
    // QLocale groups thousands by default for pt_BR ("#,##0.000").
    return localeBrasil().toString(valor, 'f', casasDecimais).trimmed();
}

QString formatted(const QDateTime &dataHora) {
    return dataHora.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString formattedOnlyShortDate(const QDateTime &dataHora) {
    // Takes the date in dataHora's own time zone: 22:00 on the 1st at UTC-3, held as UTC, gives
    // the 2nd. Convert to local time first.
    return formattedOnlyShortDate(dataHora.date());
}

QString formattedOnlyShortDate(const QDate &data) {
    return data.toString(QStringLiteral("dd/MM/yy"));
}

} // namespace FormatUtils
