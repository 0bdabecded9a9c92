/*
 * Loads an SVG from the application's resources once, in the constructor, and renders it at the
 * widget's current size on each paint.
 */
#include "logo_widget.h"

#include <QPainter>
#include <QSvgRenderer>

LogoWidget::LogoWidget(QWidget *parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(QStringLiteral(":/images/logo.svg"), this)) {
    setObjectName(QStringLiteral("logo"));
}

QSize LogoWidget::sizeHint() const {
    return m_renderer->defaultSize();
}

bool LogoWidget::valido() const {
    return m_renderer->isValid();
}

void LogoWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QSizeF tamanho = m_renderer->defaultSize();
    // Fits the image inside the widget: a 200 x 100 image in a 300 x 300 widget becomes 300 x 150,
    // drawn 75 px down.
    tamanho.scale(size(), Qt::KeepAspectRatio);
    const QRectF alvo(QPointF((width() - tamanho.width()) / 2, (height() - tamanho.height()) / 2),
                      tamanho);
    m_renderer->render(&p, alvo);
}
