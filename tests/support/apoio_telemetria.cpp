/*
 * Gathers console output from two sources: Qt messages go to a global list, and standard error is
 * redirected to a temporary file. The constructor sets up both and the destructor undoes both.
 * Reading joins them with the messages first, so the order between the two sources is not kept.
 */
#include "support/apoio_telemetria.h"

#include <QMutex>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

QMutex g_mutex;
QStringList g_mensagens;
QtMessageHandler g_anterior = nullptr;

void capturar(QtMsgType, const QMessageLogContext &, const QString &mensagem) {
    // Qt calls the handler on whichever thread logs.
    QMutexLocker lock(&g_mutex);
    g_mensagens << mensagem;
}

} // namespace

CapturaConsole::CapturaConsole() {
    {
        QMutexLocker lock(&g_mutex);
        g_mensagens.clear();
    }
    g_anterior = qInstallMessageHandler(capturar);
    if (m_arquivo.open()) {
        // Text still buffered belongs to the old target.
        std::fflush(stderr);
        m_stderrOriginal = ::dup(STDERR_FILENO);
        ::dup2(m_arquivo.handle(), STDERR_FILENO);
    }
}

CapturaConsole::~CapturaConsole() {
    restaurar();
}

void CapturaConsole::restaurar() {
    if (m_stderrOriginal >= 0) {
        std::fflush(stderr);
        ::dup2(m_stderrOriginal, STDERR_FILENO);
        ::close(m_stderrOriginal);
        m_stderrOriginal = -1;
    }
    qInstallMessageHandler(g_anterior);
}

QString CapturaConsole::texto() {
    std::fflush(stderr);
    QFile leitor(m_arquivo.fileName());
    QString redirecionado;
    if (leitor.open(QIODevice::ReadOnly)) {
        redirecionado = QString::fromUtf8(leitor.readAll());
    }
    QMutexLocker lock(&g_mutex);
    return g_mensagens.join(QLatin1Char('\n')) + QLatin1Char('\n') + redirecionado;
}
