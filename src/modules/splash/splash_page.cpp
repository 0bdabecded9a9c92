/*
 * Shows the logo and the controller's message, and starts the controller's `load` on the first
 * show. The logo's fade runs on its own timer and does not wait for `load`. The coroutine belongs
 * to `m_escopo`, which the destructor cancels.
 */
#include "splash/splash_page.h"

#include "widgets/logo_widget.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

SplashPage::SplashPage(std::shared_ptr<SplashController> controller, SplashTempos tempos,
                       QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_tempos(tempos)
    , m_logo(new LogoWidget(this))
    , m_opacidade(new QGraphicsOpacityEffect(m_logo))
    , m_mensagem(new QLabel(this)) {
    if (!m_controller) {
        throw AppException(QStringLiteral("SplashPage sem controller."));
    }
    setObjectName(QStringLiteral("splashPage"));

    const QSize tamanho = m_logo->sizeHint();
    const int largura = 200;
    // The height follows the logo's proportions: a hint of 400 by 100 gives 200 * 100 / 400 = 50.
    // A hint without width would divide by zero, so the logo becomes a square of 200.
    m_logo->setFixedSize(largura, tamanho.width() > 0 ? largura * tamanho.height() / tamanho.width()
                                                      : largura);
    m_opacidade->setOpacity(0);
    m_logo->setGraphicsEffect(m_opacidade);

    m_mensagem->setObjectName(QStringLiteral("mensagem"));
    QFont fonte = m_mensagem->font();
    fonte.setPointSize(20);
    fonte.setWeight(QFont::Normal);
    m_mensagem->setFont(fonte);
    m_mensagem->setAlignment(Qt::AlignCenter);
    // The text is read once here because a message set before the connection below sends no
    // further signal.
    m_mensagem->setText(m_controller->message());
    connect(m_controller.get(), &SplashController::messageChanged, m_mensagem,
            [this] { m_mensagem->setText(m_controller->message()); });

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(m_mensagem, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

SplashPage::~SplashPage() {
    m_escopo.cancel();
}

qreal SplashPage::opacidadeLogo() const {
    return m_opacidade->opacity();
}

void SplashPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page is shown again, and the start must run only once.
    if (m_iniciada) {
        return;
    }
    m_iniciada = true;
    m_escopo.launch(carregar());
    QTimer::singleShot(m_tempos.atrasoLogo, this, [this] {
        // With the default waits the fade begins at 500 ms and is complete at 2000 ms. The
        // animation deletes itself when done, or goes with the page if that is destroyed first.
        auto *fade = new QPropertyAnimation(m_opacidade, "opacity", this);
        fade->setDuration(static_cast<int>(m_tempos.fadeLogo.count()));
        fade->setStartValue(m_opacidade->opacity());
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QCoro::Task<> SplashPage::carregar() {
    // The controller lives until its start ends, even when this page goes meanwhile.
    const std::shared_ptr<SplashController> controller = m_controller;
    co_await controller->load(this);
}
