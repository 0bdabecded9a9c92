#pragma once

#include "utils/app_exception.h"

// Failures of the receipt builder: a bar code that cannot be drawn, a number that does not fit
// the two bytes of a band header.
class ComprovanteException : public AppException {
public:
    using AppException::AppException;
};
