#pragma once

#include "utils/app_exception.h"

#include <QString>

#include <optional>

// Text helpers used by forms and formatters. Free functions: an absent text is std::nullopt (a
// null QString converts to a present but empty text, which every helper treats as blank).
namespace TextUtils {

// Whether the text is absent or holds only white space.
bool isNullOrWhiteSpace(const std::optional<QString> &texto);
bool notIsNullOrWhiteSpace(const std::optional<QString> &texto);

// The ASCII digits of the text, in order; "" for an absent or blank text.
QString extractNumbers(const std::optional<QString> &texto);

// A Brazilian-formatted number ("1.234,56") as a double. Throws FormatoInvalidoException when
// the text is not a number.
double convertToDouble(const QString &texto);

// The text with a zero-width space before every character and one at the end, so a long word
// can be cut with an ellipsis anywhere. Surrogate pairs are kept whole.
QString useCorrectEllipsis(const QString &texto);

} // namespace TextUtils

// A text that should hold a number or a date and does not.
class FormatoInvalidoException : public AppException {
public:
    using AppException::AppException;
};
