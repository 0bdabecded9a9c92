#include "fullscreen_plugin.h"

#include "utils/modo_quiosque.h"
#include "widgets/toast.h"

#include <QScreen>
#include <QTimer>
#include <QWindow>

void FullscreenPlugin::mostrarTelaCheia(QWidget *janela) {
    janela->showFullScreen();
    QTimer::singleShot(esperaGerenciador, janela, [janela] { cobrirTela(janela); });
}

bool FullscreenPlugin::cobreTela(const QWidget *janela) {
    const QScreen *tela = janela->screen();
    return tela && janela->geometry() == tela->geometry();
}

void FullscreenPlugin::cobrirTela(QWidget *janela) {
    if (janela->isFullScreen() && !cobreTela(janela)) {
        const QScreen *tela = janela->screen();
        // Through the native window: QWidget::setGeometry would drop the full-screen state.
        if (tela && janela->windowHandle()) {
            janela->windowHandle()->setGeometry(tela->geometry());
        }
    }
}

QCoro::Task<> FullscreenPlugin::toggle() {
    if (m_janela) {
        if (m_telaCheia) {
            m_janela->showNormal();
        } else {
            mostrarTelaCheia(m_janela);
        }
    }
    m_telaCheia = !m_telaCheia;
    // A kiosk is not left with F11: nothing on screen tells the counter how to leave it.
    if (m_telaCheia && !ModoQuiosque::ativo()) {
        Toast::show();
    }
    co_return;
}
