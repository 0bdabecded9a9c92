#pragma once

#include <QDateTime>
#include <QString>

// Brazilian number and date formats (locale pt_BR), as free functions.
namespace FormatUtils {

// Currency: "R$", a non-breaking space, two decimals ("R$\u00a01.234,50").
QString money(double valor);
// Three decimals with thousands separators ("1.234,500").
QString numberFormat(double valor);
// Number with thousands separators and exactly `casasDecimais` decimals.
QString numberFormat(double valor, int casasDecimais);
// "dd/MM/yyyy HH:mm".
QString formatted(const QDateTime &dataHora);
// "dd/MM/yy".
QString formattedOnlyShortDate(const QDateTime &dataHora);
QString formattedOnlyShortDate(const QDate &data);

} // namespace FormatUtils
