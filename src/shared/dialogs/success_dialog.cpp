/*
 * Shows a success message under a check icon that grows in. Showing the icon starts its animation;
 * each animated value becomes m_escala and asks for a repaint, and paintEvent scales the whole
 * drawing by it. SuccessDialog::show builds the card and suspends until the dialog is closed,
 * independently of the animation's end.
 */
#include "success_dialog.h"

#include "dialogo_modal.h"
#include "theme/theme.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {}

IconeSucesso::IconeSucesso(QWidget *parent)
    : QWidget(parent)
    , m_animacao(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("iconeSucesso"));
    setFixedSize(sizeHint());
    m_animacao->setStartValue(0.0);
    m_animacao->setEndValue(1.0);
    m_animacao->setDuration(duracaoMs);
    m_animacao->setEasingCurve(QEasingCurve::OutElastic);
    connect(m_animacao, &QVariantAnimation::valueChanged, this, [this](const QVariant &valor) {
        m_escala = valor.toReal();
        update();
    });
}

void IconeSucesso::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only a first showing animates: after a finished run m_escala is no longer 0, so an icon
    // hidden and shown again stays at its full size.
    if (m_animacao->state() == QAbstractAnimation::Stopped && m_escala == 0) {
        m_animacao->start();
    }
}

void IconeSucesso::paintEvent(QPaintEvent *) {
    if (m_escala <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The elastic curve overshoots past 1; the icon may grow slightly beyond its box then.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(m_escala, m_escala);
    // The 6 pixel margin absorbs part of the overshoot: in the 120 pixel box the radius is 54, so
    // a scale up to about 1.11 still fits.
    const qreal raio = qMin(width(), height()) / 2.0 - 6;
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sucesso);
    p.drawEllipse(QPointF(0, 0), raio, raio);

    QPainterPath marca;
    // Points are relative to the centre, with y growing downwards. With a radius of 54 the mark
    // runs from about (-24, 1) down to (-6, 18) and up to (26, -15).
    marca.moveTo(-raio * 0.45, raio * 0.02);
    marca.lineTo(-raio * 0.12, raio * 0.34);
    marca.lineTo(raio * 0.48, -raio * 0.28);
    QPen caneta(Theme::superficie, raio * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(caneta);
    p.setBrush(Qt::NoBrush);
    p.drawPath(marca);
}

QCoro::Task<> SuccessDialog::show(QWidget *parent, QString message) {
    QPointer<DialogoModal> dialogo = new DialogoModal(parent);
    dialogo->setObjectName(QStringLiteral("successDialog"));

    auto *icone = new IconeSucesso(dialogo->cartao());
    dialogo->conteudo()->addWidget(icone, 0, Qt::AlignHCenter);

    auto *texto = new QLabel(message, dialogo->cartao());
    texto->setObjectName(QStringLiteral("mensagem"));
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14pt;").arg(Theme::textoCinza.name()));
    dialogo->conteudo()->addWidget(texto);

    co_await exibirComBotao(dialogo, QStringLiteral("OK"));
}
