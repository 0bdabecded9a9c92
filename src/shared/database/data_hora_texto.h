#pragma once

#include "utils/app_exception.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// A stored timestamp column that holds something other than a date-time text.
class DataHoraInvalidaException : public AppException {
public:
    using AppException::AppException;
};

// The date-time text of the local database: local wall-clock time "yyyy-MM-ddTHH:mm:ss.zzz",
// plus three microsecond digits only when they are not zero (QDateTime keeps milliseconds,
// so they are always zero when written from here).
namespace DataHoraTexto {

QString escrever(const QDateTime &dataHora);
// The text, or NULL (an invalid QVariant) for none.
QVariant paraColuna(const std::optional<QDateTime> &dataHora);

// Reads any ISO 8601 text, with or without zone, as local time; microseconds beyond the
// millisecond are rounded off. NULL, empty or blank reads as none. Any other text, or a value
// that is not text, throws DataHoraInvalidaException: reading it as none would make a stored
// record look new or live.
std::optional<QDateTime> ler(const QVariant &valor);

} // namespace DataHoraTexto
