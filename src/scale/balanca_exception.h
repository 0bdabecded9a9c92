#pragma once

#include "utils/app_exception.h"

// The scale package's general error: one Portuguese text, `message()`.
class BalancaException : public AppException {
public:
    explicit BalancaException(QString message);
};

// A libserialport call (or its termios counterpart for pseudo-terminals) reported an error.
// `message()` is libserialport's text; `codigo()` is the operating system's error code when the
// system refused the operation, otherwise libserialport's negative return code (for example
// SP_ERR_ARG for a configuration the port rejects).
class SerialPortException : public AppException {
public:
    SerialPortException(QString message, int codigo);

    int codigo() const { return m_codigo; }

private:
    int m_codigo;
};
