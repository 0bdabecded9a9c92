#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;
class Router;

// Application-wide keys of the main window: Escape goes back, F11 toggles full screen. Neither
// key is consumed, so the focused widget still sees it.
class ShortcutManagerCustom : public QObject {
    Q_OBJECT

public:
    ShortcutManagerCustom(QWidget *janela, Router *router, QObject *parent = nullptr);

    // Reacts to one key-down event; returns the default handling's result, unchanged.
    bool handleKeypress(QKeyEvent *event, bool resultadoPadrao = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_janela;
    QPointer<Router> m_router;
};
