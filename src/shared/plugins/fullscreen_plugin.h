#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>

// Full-screen switch of the main window, the same on every platform. It keeps its own notion of
// whether it put the window in full screen; only `toggle` changes it.
class FullscreenPlugin {
public:
    void definirJanela(QWidget *janela) { m_janela = janela; }
    QWidget *janela() const { return m_janela; }

    // Enters full screen when the flag is off, leaves it when on; shows the hint on entering.
    QCoro::Task<> toggle();

    bool telaCheia() const { return m_telaCheia; }

    // How long a window manager may take to act on the request before the window covers its
    // screen by itself.
    static constexpr std::chrono::milliseconds esperaGerenciador{1000};

    // Full screen on X11 is a request to the window manager; without one (a bare X display)
    // Qt only records the state and the window keeps its size. So the window is asked for full
    // screen and, if it does not cover its screen after `esperaGerenciador`, takes the screen's
    // geometry itself.
    static void mostrarTelaCheia(QWidget *janela);
    // Whether the window's geometry is its screen's.
    static bool cobreTela(const QWidget *janela);
    // A window in full screen that does not cover its screen is given the screen's geometry.
    static void cobrirTela(QWidget *janela);

private:
    QPointer<QWidget> m_janela;
    bool m_telaCheia = false;
};
