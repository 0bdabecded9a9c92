#pragma once

#include "utils/app_exception.h"

// The text of a printer that did not take the connection or the ticket in time (network and USB
// alike).
inline QString textoTempoLimiteImpressora() {
    return QStringLiteral("O tempo limite de conexão foi alcançado. Verifique a sua impressora.");
}

// Every transport error. The message is shown to the user as it stands, so the text form is the
// message alone.
class PrinterException : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return message(); }
};

// Network: the printer's host cannot be reached.
class PrinterCommunicationErrorException : public PrinterException {
public:
    using PrinterException::PrinterException;
};

// Bluetooth: writing without an open connection.
class PrinterNoConnectionException : public PrinterException {
public:
    using PrinterException::PrinterException;
};

// Printing is switched off in the printer settings.
class PrinterDisabledException : public PrinterException {
public:
    using PrinterException::PrinterException;
};

// A socket failure that has no message of its own; carries the socket's text.
class SocketException : public AppException {
public:
    using AppException::AppException;
};
