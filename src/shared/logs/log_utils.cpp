/*
 * Appends errors to one text file per day and deletes files that have grown old. saveLog turns a
 * caught error into text, finds the folder and passes it with the current moment to gravar, which
 * writes the block built by entrada. deleteOldLogs does the same with apagarAntigos. A failed
 * write travels up as an empty path and ends as a console warning rather than an exception. No
 * state is kept between calls, and the file work runs on the calling thread.
 */
#include "logs/log_utils.h"

#include "utils/app_exception.h"
#include "utils/format_utils.h"
#include "utils/pasta_dados.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString espacos(int n) {
    return QString(n, QLatin1Char(' '));
}

// 86,400,000 milliseconds; apagarAntigos divides by it to get whole days.
constexpr qint64 kMsPorDia = qint64(24) * 60 * 60 * 1000;
constexpr qint64 kDiasGuardados = 10;

} // namespace

QString LogUtils::pastaLogs() {
    const QString separador = QDir::separator();
    return QDir::toNativeSeparators(PastaDados::caminho()) + separador + QStringLiteral("logs") +
           separador;
}

QString LogUtils::nomeArquivo(const QDate &data) {
    // A slash in the name would be taken as a folder separator when the path is built, so 05/03/24
    // becomes 05-03-24.
    return QStringLiteral("log_") +
           FormatUtils::formattedOnlyShortDate(data).replace(QLatin1Char('/'), QLatin1Char('-')) +
           QStringLiteral(".txt");
}

QString LogUtils::entrada(const QDateTime &agora, const QString &error, const QString &stackTrace) {
    const QString quebra = QStringLiteral("\n");
    // The block ends in ten spaces without a line break, so the next entry starts on that same
    // line, its "Data e hora" after 21 spaces (10 + 11).
    return espacos(11) + QStringLiteral("Data e hora: ") + FormatUtils::formatted(agora) + quebra +
           espacos(11) + quebra + espacos(11) + QStringLiteral("Error: ") + error + quebra +
           espacos(11) + quebra + espacos(11) + QStringLiteral("Stack: ") + stackTrace + quebra +
           espacos(11) + quebra + espacos(11) + quebra + espacos(12) + quebra + espacos(10);
}

QString LogUtils::textoDoErro(const std::exception_ptr &error) {
    // std::rethrow_exception must not be given a null pointer, so that case leaves first with an
    // empty text.
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

QString LogUtils::gravar(const QString &pasta, const QDateTime &agora, const QString &error,
                         const QString &stackTrace) noexcept {
    // The function is noexcept, so an exception that got past this block would end the program.
    try {
        if (!QDir().mkpath(pasta)) {
            return {};
        }
        // The file's day comes from the same `agora` as the entry's time, so the two agree even
        // when midnight passes during the call.
        const QString caminho = QDir(pasta).filePath(nomeArquivo(agora.date()));
        QFile arquivo(caminho);
        // Unbuffered: the whole entry goes in one write, so overlapping calls do not interleave.
        if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            return {};
        }
        const QByteArray bytes = entrada(agora, error, stackTrace).toUtf8();
        // A short write counts as a failure, though the bytes already written stay in the file.
        if (arquivo.write(bytes) != bytes.size()) {
            return {};
        }
        arquivo.close();
        return QDir::toNativeSeparators(caminho);
    } catch (...) {
        return {};
    }
}

void LogUtils::apagarAntigos(const QString &pasta, const QDateTime &agora) noexcept {
    try {
        const QDir dir(pasta);
        if (!dir.exists()) {
            return;
        }
        const QFileInfoList arquivos =
            dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &info : arquivos) {
            // The file's own name, not its path: a data folder whose path holds "log_" must not
            // expose every file of the folder.
            if (!info.fileName().contains(QStringLiteral("log_"))) {
                continue;
            }
            const QDateTime modificado = info.lastModified();
            if (!modificado.isValid()) {
                return;
            }
            // The division drops the part day: a file 10 days and 23 hours old counts as 10 and
            // stays, one of 11 days goes. A modification time in the future gives zero or less and
            // stays too.
            const qint64 dias = modificado.msecsTo(agora) / kMsPorDia;
            if (dias > kDiasGuardados && !QFile::remove(info.filePath())) {
                return;
            }
        }
    } catch (...) {
    }
}

QCoro::Task<> LogUtils::saveLog(QString error, QString stackTrace) {
    try {
        const QString pasta = pastaLogs();
        const QString caminho = gravar(pasta, QDateTime::currentDateTime(), error, stackTrace);
        if (caminho.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Não foi possível salvar o log em: ") + pasta;
        } else {
            qInfo().noquote() << QStringLiteral("Log salvo em: ") + caminho;
        }
    } catch (...) {
        // The data folder itself could not be made: its message says which one and why.
        qWarning().noquote() << QStringLiteral("Não foi possível salvar o log: ") +
                                    mensagemDoErro(std::current_exception());
    }
    // The body awaits nothing, so this statement is what makes the function a coroutine with a
    // task to return.
    co_return;
}

QCoro::Task<> LogUtils::saveLog(std::exception_ptr error) {
    // Both texts are taken from the error before the other overload starts, and that overload owns
    // its copies of them.
    co_await saveLog(textoDoErro(error), stackTraceDoErro(error));
}

QCoro::Task<> LogUtils::deleteOldLogs() {
    try {
        apagarAntigos(pastaLogs(), QDateTime::currentDateTime());
    } catch (...) {
        // No data folder, so no old logs either.
    }
    co_return;
}
