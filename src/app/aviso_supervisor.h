#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// Tells whoever supervises a kiosk station that it is up and alive, from the UI thread's event
// loop, so a frozen loop stops the signal and the supervisor ends and restarts Quilora:
// - systemd (NOTIFY_SOCKET set, Type=notify): READY=1 once weighing shows, WATCHDOG=1 at half
//   of WATCHDOG_USEC; before READY=1 (pairing, settings: a station waiting for a person) each
//   tick extends the start timeout, so a frozen start is still caught and a waiting one is not;
// - the kiosk wrapper without systemd: the file named by QUILORA_BATIMENTO, touched every few
//   seconds, whose age the wrapper watches.
// Without either nothing is sent; where libsystemd is absent (Windows) only the file remains.
class AvisoSupervisor : public QObject {
    Q_OBJECT

public:
    static constexpr const char *variavelBatimento = "QUILORA_BATIMENTO";
    static constexpr std::chrono::seconds intervaloBatimento{5};
    // The start timeout's extension without a watchdog: the start's ticks come at half of it.
    static constexpr std::chrono::seconds extensaoSemWatchdog{30};

    explicit AvisoSupervisor(QObject *parent = nullptr);

    // Weighing shows: READY=1, once.
    void pronto();
    bool notificando() const { return m_notificando; }

private:
    void avisarVivo();
    void baterArquivo();
    static void notificar(const QByteArray &mensagem);

    QTimer m_vivo;
    QTimer m_batimento;
    QString m_arquivoBatimento;
    std::chrono::microseconds m_watchdog{0};
    bool m_notificando = false;
    bool m_pronto = false;
};
