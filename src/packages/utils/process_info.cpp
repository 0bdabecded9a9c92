#include "process_info.h"

#include <QByteArray>
#include <QFile>

namespace ProcessInfo {

long residenteKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &linha : status.readAll().split('\n')) {
        if (linha.startsWith("VmRSS:")) {
            return linha.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

} // namespace ProcessInfo
