#include "fullscreen_plugin.h"

#include "widgets/toast.h"

QCoro::Task<> FullscreenPlugin::toggle() {
    if (m_janela) {
        if (m_telaCheia) {
            m_janela->showNormal();
        } else {
            m_janela->showFullScreen();
        }
    }
    m_telaCheia = !m_telaCheia;
    if (m_telaCheia) {
        Toast::show();
    }
    co_return;
}
