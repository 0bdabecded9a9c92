/*
 * Feeds the weighing loop one round at a time, from the scale or a simulated plate. Weights leave
 * through the Destino callbacks, and the round's end, with its error if there is one, passes
 * through ConclusaoMonitor to whoever awaits it.
 */
#include "pesagem/fonte_pesagem.h"

#include <QCoroSignal>
#include <QRandomGenerator>
#include <QTimer>

void ConclusaoMonitor::concluir(std::exception_ptr erro) {
    // The first conclusion wins: disposal after a scale error cannot replace that error.
    if (m_concluido) {
        return;
    }
    m_concluido = true;
    m_erro = std::move(erro);
    QTimer::singleShot(0, this, [this] { Q_EMIT concluiu(); });
}

QCoro::Task<> ConclusaoMonitor::aguardar() {
    // A round may conclude before anyone waits; the flag catches that, since the signal would not
    // come again.
    if (!m_concluido) {
        co_await qCoro(this, &ConclusaoMonitor::concluiu);
    }
    if (m_erro) {
        std::rethrow_exception(m_erro);
    }
}

FontePesagemBalanca::FontePesagemBalanca(std::chrono::milliseconds periodoPolling)
    : m_periodoPolling(periodoPolling) {}

FontePesagemBalanca::~FontePesagemBalanca() {
    fechar();
}

QCoro::Task<> FontePesagemBalanca::abrir(BalancaConfig config, Destino destino,
                                         CoroutineScope &escopo) {
    // Closes a monitor left from an earlier round.
    fechar();
    ConclusaoMonitor *fim = destino.fim;
    // The monitor reports one error, and is closed before the end signal is deleted.
    const LeituraBalanca::OnError onError = [fim](const std::exception_ptr &falha,
                                                  const QString &) { fim->concluir(falha); };
    // Disposed while the port was being opened: the monitor goes with the cancelled await.
    m_monitor = co_await escopo.guard(LeituraBalanca::monitorarPeso(
        std::move(config), destino.leitura, onError, std::nullopt, m_periodoPolling));
    m_monitor->aoResponder(destino.resposta);
}

void FontePesagemBalanca::fechar() {
    // The reset makes a repeated close harmless, as when the destructor follows an explicit one.
    if (m_monitor) {
        m_monitor->dispose();
        m_monitor.reset();
    }
}

FontePesagemSimulada::FontePesagemSimulada(std::chrono::milliseconds espera)
    : m_espera(espera) {}

QCoro::Task<> FontePesagemSimulada::abrir(BalancaConfig, Destino destino, CoroutineScope &escopo) {
    co_await escopo.sleep(m_espera);
    // The bound is exclusive: 0 to 499 becomes 0.000 to 0.499, so 250 gives 0.25.
    destino.pratoSimulado(QRandomGenerator::global()->bounded(500) / 1000.0);
    co_await escopo.sleep(m_espera);
    destino.fim->concluir();
}
