#include "shortcut_manager_custom.h"

#include "core/router.h"
#include "plugins/plugin_manager.h"
#include "utils/async_guard.h"
#include "utils/modo_quiosque.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

QCoro::Task<> descartarResultado(QCoro::Task<bool> tarefa) {
    co_await std::move(tarefa);
}

} // namespace

ShortcutManagerCustom::ShortcutManagerCustom(QWidget *janela, Router *router, QObject *parent)
    : QObject(parent)
    , m_janela(janela)
    , m_router(router) {}

bool ShortcutManagerCustom::handleKeypress(QKeyEvent *event, bool resultadoPadrao) {
    // Only key-down events count; a held key repeating is not a new press.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) {
        return resultadoPadrao;
    }
    if (event->key() == Qt::Key_Escape) {
        // The router ends its own wait on the page when it goes away.
        if (m_router && m_router->podeDesempilhar()) {
            AsyncGuard::iniciarSemAguardar(descartarResultado(m_router->desempilharSePuder()));
        }
    } else if (event->key() == Qt::Key_F11 && !ModoQuiosque::ativo()) {
        // A kiosk stays full screen: F11 would give the desktop to whoever is at the counter.
        AsyncGuard::iniciarSemAguardar(plugin().fullscreen().toggle());
    }
    return resultadoPadrao;
}

bool ShortcutManagerCustom::eventFilter(QObject *watched, QEvent *event) {
    // Every key press reaches the window first and then the focused widget; reacting at the
    // window sees each press once, whatever has the focus.
    if (event->type() != QEvent::KeyPress || !m_janela || !watched->isWindowType()) {
        return false;
    }
    auto *tecla = static_cast<QKeyEvent *>(event);
    if (watched == m_janela->windowHandle()) {
        handleKeypress(tecla);
    } else if (tecla->key() == Qt::Key_F11) {
        // A dialog has a window of its own and keeps Escape for itself; F11 still switches the
        // main window, or a dialog left open for hours would hold the screen as it is.
        handleKeypress(tecla);
    }
    return false;
}
