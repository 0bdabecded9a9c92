#include "shortcut_manager_custom.h"

#include "app/core/router.h"
#include "app/shared/plugins/plugin_manager.h"
#include "utils/async_guard.h"

#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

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
        if (m_router && m_router->canPop()) {
            AsyncGuard::iniciarSemAguardar([](QPointer<Router> router) -> QCoro::Task<> {
                if (router) {
                    co_await router->maybePop();
                }
            }(m_router));
        }
    } else if (event->key() == Qt::Key_F11) {
        AsyncGuard::iniciarSemAguardar(plugin().fullscreen().toggle());
    }
    return resultadoPadrao;
}

bool ShortcutManagerCustom::eventFilter(QObject *watched, QEvent *event) {
    // Every key press reaches the window first and then the focused widget; reacting at the
    // window sees each press once, whatever has the focus. Dialogs have windows of their own.
    if (event->type() == QEvent::KeyPress && m_janela && watched == m_janela->windowHandle()) {
        handleKeypress(static_cast<QKeyEvent *>(event));
    }
    return false;
}
