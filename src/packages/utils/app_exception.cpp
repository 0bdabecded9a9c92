/*
 * Captures the call stack when an error is constructed and turns caught errors into display text.
 * mensagemDoErro() and stackTraceDoErro() rethrow the pointer they are given to learn its type,
 * and return an empty string for a null one. Stack text is produced only on glibc.
 */
#include "app_exception.h"

#if defined(__GLIBC__)
#include <cstdlib>
#include <execinfo.h>
#endif

// The UTF-8 copy is a member because what() returns a pointer into it. The two skipped frames are
// capturarStackTrace() and this constructor.
AppException::AppException(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_stackTrace(capturarStackTrace(2)) {}

QString capturarStackTrace(int framesIgnorados) {
#if defined(__GLIBC__)
    void *frames[48];
    const int count = ::backtrace(frames, 48);
    char **symbols = ::backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return {};
    }
    QStringList lines;
    for (int i = framesIgnorados; i < count; ++i) {
        lines << QStringLiteral("#%1 %2")
                     .arg(i - framesIgnorados)
                     .arg(QString::fromLocal8Bit(symbols[i]));
    }
    // backtrace_symbols() allocates the array and its strings as one block, so this single call
    // releases them all.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(framesIgnorados);
    return {};
#endif
}

static QString removerPrefixo(QString text) {
    static const QString prefixo = QStringLiteral("Exception: ");
    if (text.startsWith(prefixo)) {
        text.remove(0, prefixo.size());
    }
    return text;
}

QString mensagemDoErro(const std::exception_ptr &error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return removerPrefixo(e.toString());
    } catch (const std::exception &e) {
        return removerPrefixo(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

QString stackTraceDoErro(const std::exception_ptr &error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.stackTrace();
    } catch (...) {
        return {};
    }
}
