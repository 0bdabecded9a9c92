#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

// Full-screen switch of the main window, the same on every platform. It keeps its own notion of
// whether it put the window in full screen; only `toggle` changes it.
class FullscreenPlugin {
public:
    void definirJanela(QWidget *janela) { m_janela = janela; }
    QWidget *janela() const { return m_janela; }

    // Enters full screen when the flag is off, leaves it when on; shows the hint on entering.
    QCoro::Task<> toggle();

    bool telaCheia() const { return m_telaCheia; }

private:
    QPointer<QWidget> m_janela;
    bool m_telaCheia = false;
};
