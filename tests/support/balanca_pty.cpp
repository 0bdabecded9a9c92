/*
 * Requests arrive through the notifier into lerPedidos, which picks an answer for each and has
 * responder schedule its chunks. Solicited and unsolicited bytes alike leave through enviar.
 * Delayed sends are timers bound to this object, so they need a running event loop and die with
 * it.
 */
#include "support/balanca_pty.h"

#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

BalancaPty::BalancaPty() {
    m_relogio.start();
    if (m_pty.valido()) {
        m_notificador = std::make_unique<QSocketNotifier>(m_pty.master(), QSocketNotifier::Read);
        connect(m_notificador.get(), &QSocketNotifier::activated, this, &BalancaPty::lerPedidos);
    }
}

BalancaPty::~BalancaPty() {
    desconectar();
}

void BalancaPty::enviar(const QByteArray &bytes) {
    if (!m_pty.valido()) {
        return;
    }
    // Like a real line, bytes sent while no one has the port open are lost (a pseudo-terminal
    // would keep them for the next one to open it).
    pollfd pfd{m_pty.master(), 0, 0};
    ::poll(&pfd, 1, 0);
    // poll reports POLLHUP even with no events requested, and the zero timeout keeps this from
    // blocking.
    if ((pfd.revents & POLLHUP) != 0) {
        return;
    }
    m_pty.escrever(bytes);
}

void BalancaPty::enviarContinuamente(const QByteArray &bytes, std::chrono::milliseconds periodo) {
    // Each call adds another timer, so a second stream runs beside the first.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, bytes] { enviar(bytes); });
    timer->start(periodo);
}

void BalancaPty::desconectar() {
    // The notifier goes first, so it never watches a closed descriptor.
    m_notificador.reset();
    m_pty.desconectar();
}

void BalancaPty::lerPedidos() {
    char buffer[256];
    const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
    if (n <= 0) {
        // The slave side is closed (EIO) or nothing is there: wait for the next open.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // A hung-up master keeps signalling readable; without this 20 ms pause the event loop
            // would spin.
            m_notificador->setEnabled(false);
            QTimer::singleShot(20, this, [this] {
                // desconectar may have destroyed the notifier during the pause.
                if (m_notificador) {
                    m_notificador->setEnabled(true);
                }
            });
        }
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != m_pedido) {
            m_outros.append(buffer[i]);
            continue;
        }
        m_instantes << m_relogio.elapsed();
        if (!m_fila.isEmpty()) {
            responder(m_fila.takeFirst());
        } else if (!m_padrao.isEmpty()) {
            responder(Resposta{{m_padrao}});
        }
    }
}

void BalancaPty::responder(const Resposta &resposta) {
    // With atraso 0 and intervalo 50, three chunks leave at 0, 50 and 100 ms.
    auto atraso = resposta.atraso;
    for (const QByteArray &chunk : resposta.chunks) {
        if (atraso.count() == 0) {
            enviar(chunk);
        } else {
            QTimer::singleShot(atraso, Qt::PreciseTimer, this, [this, chunk] { enviar(chunk); });
        }
        atraso += resposta.intervalo;
    }
}
