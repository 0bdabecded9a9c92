#pragma once

#include "utils/app_exception.h"

#include <QString>

// A bar code number that cannot become an EAN-13.
class BarcodeException : public AppException {
public:
    using AppException::AppException;
};

namespace BarcodeUtils {

// The 12 digits followed by their EAN-13 check digit. Another length throws BarcodeException
// "EAN-13 precisa de 12 dígitos antes do dígito verificador"; a non-digit throws
// FormatoInvalidoException.
QString gerarEAN13(const QString &codigo);

} // namespace BarcodeUtils
