/*
 * Navigates by working on the last page of the stacked widget: pages are added, removed and
 * focused at that end, and a completed change is announced through pilhaMudou.
 */
#include "router.h"

#include <QStackedWidget>

Router::Router(QStackedWidget *outlet, QObject *parent)
    : QObject(parent)
    , m_outlet(outlet) {}

void Router::push(QWidget *pagina) {
    m_outlet->addWidget(pagina);
    m_outlet->setCurrentWidget(pagina);
    pagina->setFocus();
    Q_EMIT pilhaMudou();
}

void Router::substituirTudo(QWidget *pagina) {
    while (m_outlet->count() > 0) {
        // Taken from the top down; removeWidget only detaches a page, so its deletion is asked for
        // separately.
        QWidget *w = m_outlet->widget(m_outlet->count() - 1);
        m_outlet->removeWidget(w);
        w->deleteLater();
    }
    push(pagina);
}

void Router::pop() {
    if (!canPop()) {
        return;
    }
    QWidget *topo = m_outlet->widget(m_outlet->count() - 1);
    m_outlet->removeWidget(topo);
    // Deferred, since a handler of the page itself may be what called pop().
    topo->deleteLater();
    QWidget *atual = m_outlet->widget(m_outlet->count() - 1);
    m_outlet->setCurrentWidget(atual);
    atual->setFocus();
    Q_EMIT pilhaMudou();
}

bool Router::canPop() const {
    return m_outlet && m_outlet->count() > 1;
}

QCoro::Task<bool> Router::maybePop() {
    if (!canPop()) {
        co_return false;
    }
    // This pointer turns null if the page is deleted during the wait; comparing it with
    // paginaAtual() then shows whether another page took its place.
    QPointer<QWidget> topo = m_outlet->widget(m_outlet->count() - 1);
    if (auto *pagina = dynamic_cast<IPaginaRota *>(topo.data())) {
        QPointer<Router> self(this);
        const bool pode = co_await pagina->podeSair();
        // The router or the page may have gone while the page was deciding.
        if (!self || !topo || !pode || paginaAtual() != topo) {
            co_return false;
        }
    }
    pop();
    co_return true;
}

QWidget *Router::paginaAtual() const {
    return (m_outlet && m_outlet->count() > 0) ? m_outlet->currentWidget() : nullptr;
}

int Router::tamanhoPilha() const {
    return m_outlet ? m_outlet->count() : 0;
}
