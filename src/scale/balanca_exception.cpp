/*
 * Builds the scale exceptions: the text moves into `AppException`, and the serial one also stores
 * its code.
 */
#include "balanca_exception.h"

BalancaException::BalancaException(QString message)
    : AppException(std::move(message)) {}

SerialPortException::SerialPortException(QString message, int codigo)
    : AppException(std::move(message))
    , m_codigo(codigo) {}
