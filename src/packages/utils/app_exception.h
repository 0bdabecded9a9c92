#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

// Base of every error the system raises. Carries the Portuguese text shown to users and the
// stack captured where the error was made, which the console guard and the error log print.
class AppException : public std::exception {
public:
    explicit AppException(QString message);
    ~AppException() override = default;

    const QString &message() const { return m_message; }
    // Text form of the error; whoever shows it strips the "Exception: " prefix.
    virtual QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const QString &stackTrace() const { return m_stackTrace; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    QString m_stackTrace;
};

// Text of any caught error as the screens show it: without the "Exception: " prefix.
QString mensagemDoErro(const std::exception_ptr &error);
// Stack trace of a caught error, when it carries one.
QString stackTraceDoErro(const std::exception_ptr &error);

// Captures the current call stack as text, one frame per line.
QString capturarStackTrace(int framesIgnorados = 1);
