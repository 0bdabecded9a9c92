#pragma once

#include <QObject>
#include <QTimer>

// Wakes a coroutine that awaits `acordou` on the first event it is told about. The signal comes
// from the event loop (a zero-interval timer), so an event reported before the coroutine
// suspends is not lost, and it is a public signal (awaiting QTimer::timeout binds its private
// tag to null).
class Despertador : public QObject {
    Q_OBJECT

public:
    Despertador() {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &Despertador::acordou);
    }
    void acordar() { m_timer.start(); }

Q_SIGNALS:
    void acordou();

private:
    QTimer m_timer;
};
