#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A real X display of its own for one journey: Xvfb on a free display number (chosen by the
// server, -displayfd), 1280x800x24, with openbox as the window manager a kiosk has. Input is
// given with xdotool as real X events and screenshots are taken with ImageMagick's `import`.
// Everything it started is killed when it goes, also after a failed check.
class SessaoX {
public:
    static constexpr int largura = 1280;
    static constexpr int altura = 800;

    SessaoX() = default;
    // Another screen size than the default 1280x800, before `iniciar`.
    void definirTamanho(QSize tamanho) { m_tamanho = tamanho; }
    QSize tamanho() const { return m_tamanho; }
    ~SessaoX();
    SessaoX(const SessaoX &) = delete;
    SessaoX &operator=(const SessaoX &) = delete;

    // Starts the display and, when `comGerenciador`, the window manager, waiting until each is
    // ready. False with the reason in `erro()`.
    bool iniciar(bool comGerenciador = true);
    QString erro() const { return m_erro; }
    // ":N".
    QString display() const { return m_display; }
    // The environment of a program on this display (DISPLAY set, no other display's leftovers).
    QProcessEnvironment ambiente() const;

    // The commands the test tools need, missing ones named (empty when all are there).
    static QStringList ferramentasAusentes();

    // Real input. Each waits for xdotool to finish; false when it failed.
    bool clicar(int x, int y);
    bool tecla(const QString &nome);
    bool digitar(const QString &texto);
    // The geometry of the window that has the input focus ("x y w h"), or empty.
    QString janelaEmFoco();

    // A top-level window as the X server and the window manager have it.
    struct JanelaX {
        QString id;
        QRect geometria;
        // _NET_WM_STATE atoms ("_NET_WM_STATE_FULLSCREEN").
        QStringList estados;
    };
    // The visible window of process `pid` titled `titulo`.
    std::optional<JanelaX> janela(qint64 pid, const QString &titulo);

    // A PNG of the whole screen at `caminho` (its folder is made).
    bool capturar(const QString &caminho);

    // Runs a program of the display's tools; its standard output, or none on failure.
    std::optional<QByteArray> executar(const QString &programa, const QStringList &argumentos,
                                       int limiteMs = 20000);

private:
    void encerrar(std::unique_ptr<QProcess> &processo);

    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_gerenciador;
    QString m_display;
    QString m_erro;
    QSize m_tamanho{largura, altura};
};
