/*
 * Builds the main window around one page stack: the router fills the outlet and the shortcut
 * filter, installed on the whole application, acts through the router. The constructor also
 * registers the window with the toasts and the fullscreen plugin. Closing depends on kiosk mode,
 * and sizing on the given screen.
 */
#include "app_widget.h"

#include "core/router.h"
#include "plugins/plugin_manager.h"
#include "shortcut_manager_custom.h"
#include "utils/modo_quiosque.h"
#include "widgets/toast.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

AppWidget::AppWidget(std::unique_ptr<Module> raiz, QWidget *parent)
    : QWidget(parent)
    , m_outlet(new QStackedWidget(this))
    , m_router(new Router(m_outlet, std::move(raiz), this))
    , m_atalhos(new ShortcutManagerCustom(this, m_router, this)) {
    setObjectName(QStringLiteral("appWidget"));
    setWindowTitle(QStringLiteral("Quilora"));
    setMinimumSize(tamanhoMinimo);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outlet);

    Toast::definirHost(this);
    plugin().fullscreen().definirJanela(this);
    qApp->installEventFilter(m_atalhos);
}

AppWidget::~AppWidget() {
    qApp->removeEventFilter(m_atalhos);
}

void AppWidget::closeEvent(QCloseEvent *event) {
    // Also Qt's quit() asks the windows to close: the program's own ends use exit() instead.
    if (ModoQuiosque::ativo()) {
        // An ignored close event leaves the window open; returning here keeps the base class from
        // handling it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void AppWidget::ajustarATela(const QScreen *tela) {
    if (!tela) {
        return;
    }
    const QSize tamanho = tela->geometry().size();
    // Bounded per dimension: 1024x768 gives a minimum of 1024x720 and a 1024x768 window.
    setMinimumSize(tamanhoMinimo.boundedTo(tamanho));
    resize(tamanho.expandedTo(minimumSize()));
}
