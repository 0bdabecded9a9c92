/*
 * Draws a bar that empties from full to nothing over a number of seconds. An animation created at
 * the first `iniciar` feeds `setFracao`, which stores the fraction and requests the repaint.
 */
#include "widgets/barra_contagem.h"

#include "theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

BarraContagem::BarraContagem(QSize tamanho, qreal raio, QWidget *parent)
    : QWidget(parent)
    , m_raio(raio) {
    setObjectName(QStringLiteral("barraContagem"));
    setFixedSize(tamanho);
}

void BarraContagem::setFracao(qreal fracao) {
    m_fracao = std::clamp<qreal>(fracao, 0, 1);
    update();
}

void BarraContagem::iniciar(int segundos) {
    if (!m_animacao) {
        m_animacao = new QVariantAnimation(this);
        m_animacao->setStartValue(1.0);
        m_animacao->setEndValue(0.0);
        connect(m_animacao, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &valor) { setFracao(valor.toReal()); });
    }
    // Stopped first so that a running countdown starts over from full.
    m_animacao->stop();
    // At least one second: `iniciar(0)` runs for 1000 ms.
    m_animacao->setDuration(std::max(1, segundos) * 1000);
    setFracao(1);
    m_animacao->start();
}

// Leaves the bar at the fraction it had reached.
void BarraContagem::parar() {
    if (m_animacao) {
        m_animacao->stop();
    }
}

bool BarraContagem::correndo() const {
    return m_animacao && m_animacao->state() == QAbstractAnimation::Running;
}

void BarraContagem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fundo = Theme::primaria;
    fundo.setAlphaF(0.3);
    QPainterPath trilho;
    trilho.addRoundedRect(QRectF(rect()), m_raio, m_raio);
    p.fillPath(trilho, fundo);
    if (m_fracao > 0) {
        QPainterPath cheio;
        cheio.addRoundedRect(QRectF(0, 0, width() * m_fracao, height()), m_raio, m_raio);
        // Near the end the filled part is narrower than its corner radius and would stick out of
        // the track's rounded corners, so it is clipped to the track.
        p.fillPath(cheio.intersected(trilho), Theme::primaria);
    }
}
