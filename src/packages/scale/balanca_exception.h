#pragma once

#include "utils/app_exception.h"
#include "utils/erro_sistema.h"

// The scale package's general error: one Portuguese text, `message()`, which is also its text
// form.
class BalancaException : public AppException {
public:
    explicit BalancaException(QString message);

    QString toString() const override { return message(); }
};

// Nothing arrived from the scale after every look of a polled reading.
class BalancaNoDataAvailableException : public BalancaException {
public:
    BalancaNoDataAvailableException();
};

// A readable answer that gives no weight, a negative weight or an overload. `resposta()` is the
// answer text being interpreted; the text form shows it on its own line after the message.
class LeituraBalancaException : public AppException {
public:
    LeituraBalancaException(QString message, QString resposta);

    const QString &resposta() const { return m_resposta; }
    QString toString() const override;

private:
    QString m_resposta;
};

// The scale says the weight is still moving, or no complete frame arrived. The monitors never
// report it.
class LeituraBalancaPesoInstavelException : public AppException {
public:
    LeituraBalancaPesoInstavelException();

    QString toString() const override { return message(); }
};

// The scale's port could not be found or opened.
class LeituraBalancaErroPorta : public AppException {
public:
    LeituraBalancaErroPorta();

    QString toString() const override { return message(); }
};

namespace TextosBalanca {
// Answer that is not 7-bit text (usually a wrong baud rate), and no answer at all.
extern const QString respostaIlegivel;
extern const QString pesoNegativo;
extern const QString pesoAcima;
extern const QString pesoInstavel;
extern const QString erroPorta;
// A scale that keeps answering, but in another model's format: "A balança respondeu, mas não no
// formato <model>".
QString formatoDiferente(const QString &modelo);
// A scale that sends by itself while the settings say it must be asked.
extern const QString leituraContinua;
} // namespace TextosBalanca

// A libserialport call (or its termios counterpart for pseudo-terminals) reported an error.
// `message()` says in Portuguese what happened to the port and what to check; the system's or
// libserialport's own (English) text is `detalheTecnico()`, for the log. `codigo()` is the
// operating system's error code when the system refused the operation, otherwise libserialport's
// negative return code (for example SP_ERR_ARG for a configuration the port rejects).
class SerialPortException : public FalhaSistemaException {
public:
    SerialPortException(QString message, int codigo, QString detalheTecnico = {});

    // The failure of an errno, in the station's words.
    static SerialPortException doSistema(int codigoErrno, const QString &detalheTecnico);

    int codigo() const { return m_codigo; }

private:
    int m_codigo;
};
