#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

// Full-screen switch of the main window. It keeps its own notion of whether it put the window
// in full screen; only `toggle` changes it.
class FullscreenPluginWindows {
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

// Yields the full-screen switch, whatever the platform.
struct FullscreenPlugin {
    static std::unique_ptr<FullscreenPluginWindows> criar() {
        return std::make_unique<FullscreenPluginWindows>();
    }
};
