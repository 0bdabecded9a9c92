/*
 * Reads memory, CPU time and wall-clock time from the operating system on each call, and keeps one
 * atomic total of pauses that callers add to.
 */
#include "process_info.h"

#include <QByteArray>
#include <QFile>

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace ProcessInfo {

namespace {
std::atomic<long long> g_pausasNs{0};
} // namespace

long residenteKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &linha : status.readAll().split('\n')) {
        if (linha.startsWith("VmRSS:")) {
            // For "VmRSS:   5120 kB", mid(6) drops the label, trimming leaves "5120 kB", and the
            // first piece gives 5120.
            return linha.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

double cpuMs() {
#ifdef _WIN32
    FILETIME criado, fim, kernel, usuario;
    GetProcessTimes(GetCurrentProcess(), &criado, &fim, &kernel, &usuario);
    const auto ms = [](const FILETIME &f) {
        // FILETIME holds 100 ns units split into two 32-bit halves, so 10,000 units make one
        // millisecond.
        return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) |
                                   f.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(usuario);
#else
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(uso.ru_utime) + ms(uso.ru_stime);
#endif
}

long long relogioNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void somarPausa(std::chrono::nanoseconds duracao) {
    // Relaxed order is enough: the addition itself is atomic, and no other data is published
    // through this counter.
    g_pausasNs.fetch_add(duracao.count(), std::memory_order_relaxed);
}

std::chrono::nanoseconds pausas() {
    return std::chrono::nanoseconds(g_pausasNs.load(std::memory_order_relaxed));
}

} // namespace ProcessInfo
