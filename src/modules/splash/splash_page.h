#pragma once

#include "splash/splash_controller.h"
#include "utils/coroutine_scope.h"

#include <QWidget>

#include <memory>

class LogoWidget;
class QGraphicsOpacityEffect;
class QLabel;

// The start screen: the logo fading in and the controller's message under it, while the
// controller decides where the device goes.
class SplashPage : public QWidget {
    Q_OBJECT

public:
    SplashPage(std::shared_ptr<SplashController> controller, SplashTempos tempos = {},
               QWidget *parent = nullptr);
    ~SplashPage() override;

    const std::shared_ptr<SplashController> &controller() const { return m_controller; }
    LogoWidget *logo() const { return m_logo; }
    QLabel *rotuloMensagem() const { return m_mensagem; }
    // The logo's opacity, 0 to 1.
    qreal opacidadeLogo() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> carregar();

    std::shared_ptr<SplashController> m_controller;
    SplashTempos m_tempos;
    LogoWidget *m_logo;
    QGraphicsOpacityEffect *m_opacidade;
    QLabel *m_mensagem;
    bool m_iniciada = false;
    CoroutineScope m_escopo;
};
