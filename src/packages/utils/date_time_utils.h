#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class DateTimeUtils {
public:
    DateTimeUtils() = delete;

    // An ISO 8601 text as local time; absent for an absent or blank text. A text that is not an
    // ISO 8601 date-time throws FormatoInvalidoException (it is corrupt data, not "no date").
    static std::optional<QDateTime> parseIfNotNull(const std::optional<QString> &texto);
};
