/*
 * Runs two independent heartbeats on the event loop, one through systemd's notify socket and one
 * through a file. The constructor starts whichever the environment asks for and sends its first
 * signal at once. A later call to pronto() reports readiness and ends the start-timeout
 * extensions.
 */
#include "aviso_supervisor.h"

#include <QDateTime>
#include <QFile>

#ifdef QUILORA_COM_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

using namespace std::chrono;

AvisoSupervisor::AvisoSupervisor(QObject *parent)
    : QObject(parent)
    , m_arquivoBatimento(qEnvironmentVariable(variavelBatimento)) {
#ifdef QUILORA_COM_SYSTEMD
    m_notificando = !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
    uint64_t usec = 0;
    // Respects WATCHDOG_PID: a child that inherited the variables pings nobody.
    if (m_notificando && sd_watchdog_enabled(0, &usec) > 0) {
        // Stays zero without a watchdog, which the other methods test for.
        m_watchdog = microseconds(usec);
    }
#endif
    if (m_notificando) {
        const microseconds periodo = m_watchdog.count() > 0 ? m_watchdog : extensaoSemWatchdog;
        // Half the period leaves room for a late tick: without a watchdog, 30 s gives one every 15
        // s.
        m_vivo.setInterval(duration_cast<milliseconds>(periodo / 2));
        connect(&m_vivo, &QTimer::timeout, this, &AvisoSupervisor::avisarVivo);
        m_vivo.start();
        // The timer first fires only after a full interval.
        avisarVivo();
    }
    if (!m_arquivoBatimento.isEmpty()) {
        m_batimento.setInterval(intervaloBatimento);
        connect(&m_batimento, &QTimer::timeout, this, &AvisoSupervisor::baterArquivo);
        m_batimento.start();
        baterArquivo();
    }
}

void AvisoSupervisor::pronto() {
    if (m_pronto || !m_notificando) {
        return;
    }
    m_pronto = true;
    notificar(QByteArrayLiteral("READY=1\nSTATUS=Tela de pesagem exibida"));
    // Once ready and without a watchdog, a tick would have nothing left to send.
    if (m_watchdog.count() == 0) {
        m_vivo.stop();
    }
}

void AvisoSupervisor::avisarVivo() {
    if (m_watchdog.count() > 0) {
        notificar(QByteArrayLiteral("WATCHDOG=1"));
    }
    if (!m_pronto) {
        // Two ticks' worth: one late tick is no freeze.
        const microseconds extensao = m_watchdog.count() > 0 ? m_watchdog : extensaoSemWatchdog;
        notificar("EXTEND_TIMEOUT_USEC=" + QByteArray::number(qint64(extensao.count())));
    }
}

void AvisoSupervisor::baterArquivo() {
    // The content is for a person looking; the wrapper reads the modification time.
    QFile arquivo(m_arquivoBatimento);
    // Truncating keeps a single timestamp in the file; if opening fails, the next tick tries
    // again.
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        arquivo.write(QByteArray::number(QDateTime::currentSecsSinceEpoch()) + '\n');
    }
}

void AvisoSupervisor::notificar(const QByteArray &mensagem) {
#ifdef QUILORA_COM_SYSTEMD
    // The 0 keeps NOTIFY_SOCKET in the environment, which later notifications need.
    sd_notify(0, mensagem.constData());
#else
    Q_UNUSED(mensagem);
#endif
}
