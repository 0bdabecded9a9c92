#pragma once

#include <QLabel>
#include <QPointer>

class QTimer;

// A short message over the centre of the main window that disappears by itself.
class Toast : public QLabel {
    Q_OBJECT

public:
    static constexpr int duracaoMs = 2500;

    // The widget toasts are shown over (the root screen registers itself).
    static void definirHost(QWidget *host);
    static QWidget *host();

    // Shows `mensagem` over the host; a toast already showing is replaced.
    static Toast *mostrar(const QString &mensagem);
    // The full-screen hint.
    static Toast *show();

    static Toast *atual();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Toast(QWidget *host, const QString &mensagem);
    void centralizar();

    QTimer *m_timer;
};
