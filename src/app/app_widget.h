#pragma once

#include <QWidget>

#include <memory>

class Module;
class QScreen;
class QStackedWidget;
class Router;
class ShortcutManagerCustom;

// The root screen: the main window hosting the page stack, the toasts and the global keys.
class AppWidget : public QWidget {
    Q_OBJECT

public:
    // The least the screens are laid out for, in logical pixels.
    static constexpr QSize tamanhoMinimo{1280, 720};

    // `raiz` is the root of the module tree whose routes the window shows.
    explicit AppWidget(std::unique_ptr<Module> raiz, QWidget *parent = nullptr);
    ~AppWidget() override;

    // Sizes the window for `tela` before it shows: the screen's size. On a screen smaller than
    // the minimum (1024x768 terminals) the minimum shrinks to the screen, so the window fits it
    // and the screens lay themselves out in it instead of being cut off.
    void ajustarATela(const QScreen *tela);

    Router &router() const { return *m_router; }
    QStackedWidget *outlet() const { return m_outlet; }

protected:
    // In kiosk mode the window refuses to close (Alt+F4, the window manager's close).
    void closeEvent(QCloseEvent *event) override;

private:
    QStackedWidget *m_outlet;
    Router *m_router;
    ShortcutManagerCustom *m_atalhos;
};
