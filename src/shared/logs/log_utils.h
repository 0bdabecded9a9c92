#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <exception>

// Daily error log files "log_dd-MM-yy.txt" in the "logs" folder of the data folder (PastaDados).
// Nothing here ever fails: a log that cannot be written must not disturb what went wrong.
class LogUtils {
public:
    LogUtils() = delete;

    // Appends one entry to today's file, creating the folder and the file when missing, and
    // writes "Log salvo em: <file>" to the console. Completes without suspending.
    static QCoro::Task<> saveLog(QString error, QString stackTrace);
    // The same for a caught error: its text form and the stack it carries.
    static QCoro::Task<> saveLog(std::exception_ptr error);
    // Deletes the log files of the folder that are more than 10 whole days old.
    static QCoro::Task<> deleteOldLogs();

    // The data folder, the separator, "logs" and the separator again, in native separators.
    // Fails with the data folder's error when that folder cannot be made.
    static QString pastaLogs();
    // "log_" + the date as "dd-MM-yy" + ".txt".
    static QString nomeArquivo(const QDate &data);
    // One entry exactly as it is appended (no line break before it, ten spaces at its end).
    static QString entrada(const QDateTime &agora, const QString &error, const QString &stackTrace);
    // Text form of a caught error, as the entry writes it ("Exception: ..." for AppException).
    static QString textoDoErro(const std::exception_ptr &error);

    // The steps of saveLog and deleteOldLogs on a given folder and moment. `gravar` returns the
    // file written, or an empty text when it could not be written.
    static QString gravar(const QString &pasta, const QDateTime &agora, const QString &error,
                          const QString &stackTrace) noexcept;
    static void apagarAntigos(const QString &pasta, const QDateTime &agora) noexcept;
};
