/*
 * Builds icons from vector drawing code instead of image files. Each public function passes a
 * colour and a lambda to icone(), which wraps them in a QIcon backed by MotorIcone. When Qt asks
 * for a size, the engine maps the 24-unit grid onto that rectangle, sets the pen and runs the
 * lambda, so the lambdas deal only in grid coordinates and inherit colour and line width.
 */
#include "icones.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <utility>

namespace {

// Draws on a 24 × 24 grid, scaled to the rectangle asked for.
using Desenho = std::function<void(QPainter &)>;

class MotorIcone : public QIconEngine {
public:
    MotorIcone(QColor cor, Desenho desenho)
        : m_cor(std::move(cor))
        , m_desenho(std::move(desenho)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The largest centred square is used, so the drawing is never distorted: a 48 x 32
        // rectangle gives a side of 32, an offset of 8 across and 0 down, and a scale of 32 / 24 =
        // 1.33.
        const qreal lado = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - lado) / 2,
                           rect.y() + (rect.height() - lado) / 2);
        painter->scale(lado / 24.0, lado / 24.0);
        QColor cor = m_cor;
        if (mode == QIcon::Disabled) {
            // Replaces whatever alpha the colour had, rather than multiplying it.
            cor.setAlphaF(0.38);
        }
        // The width is in grid units and scales too: 1.8 becomes 2.4 px at a side of 32. Round
        // caps are also what turns drawPoint() into a round dot.
        painter->setPen(QPen(cor, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        m_desenho(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap imagem(size);
        // A new pixmap's contents are undefined, and the drawing covers only its strokes.
        imagem.fill(Qt::transparent);
        QPainter p(&imagem);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return imagem;
    }

    // QIcon needs its own engine copy when a shared icon is modified; the colour and the drawing
    // are all the state there is.
    QIconEngine *clone() const override { return new MotorIcone(m_cor, m_desenho); }

private:
    QColor m_cor;
    Desenho m_desenho;
};

QIcon icone(const QColor &cor, Desenho desenho) {
    // The QIcon takes ownership of the engine.
    return QIcon(new MotorIcone(cor, std::move(desenho)));
}

} // namespace

namespace Icones {

QIcon balanca(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        // Plate, column, body with its display.
        p.drawLine(QPointF(5, 5), QPointF(19, 5));
        p.drawLine(QPointF(12, 5), QPointF(12, 9));
        p.drawRoundedRect(QRectF(3.5, 9, 17, 11), 2, 2);
        p.drawRect(QRectF(8, 12, 8, 3.5));
    });
}

QIcon impressora(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        p.drawRect(QRectF(7, 3.5, 10, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 2, 2);
        p.drawRect(QRectF(7, 13.5, 10, 7));
        p.drawPoint(QPointF(17, 11));
    });
}

QIcon recibo(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        QPainterPath contorno;
        contorno.moveTo(6, 2.5);
        contorno.lineTo(18, 2.5);
        contorno.lineTo(18, 21.5);
        // Walks the bottom edge from right to left in four 3-unit teeth: the first goes through
        // (16.5, 20) to (15, 21.5), the last through (7.5, 20) to (6, 21.5). That ends under the
        // starting point, so closing the path draws the left side.
        for (int i = 0; i < 4; ++i) {
            contorno.lineTo(18 - 1.5 - i * 3, 20);
            contorno.lineTo(18 - 3 - i * 3, 21.5);
        }
        contorno.closeSubpath();
        p.drawPath(contorno);
        for (qreal y : {7.0, 11.0, 15.0}) {
            p.drawLine(QPointF(9, y), QPointF(15, y));
        }
    });
}

QIcon servidor(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 13.5, 17, 7), 1.5, 1.5);
        p.drawPoint(QPointF(7, 7));
        p.drawPoint(QPointF(7, 17));
        p.drawLine(QPointF(11, 7), QPointF(17, 7));
        p.drawLine(QPointF(11, 17), QPointF(17, 17));
    });
}

QIcon voltar(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        p.drawLine(QPointF(20, 12), QPointF(4, 12));
        // Left open at the back: a closed polygon would add a vertical line between the two barbs.
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
    });
}

QIcon apagar(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        p.drawPolygon(QPolygonF(
            {QPointF(8, 5), QPointF(21, 5), QPointF(21, 19), QPointF(8, 19), QPointF(2, 12)}));
        p.drawLine(QPointF(11.5, 9), QPointF(17.5, 15));
        p.drawLine(QPointF(17.5, 9), QPointF(11.5, 15));
    });
}

QIcon arrastar(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        // Starting from the engine's pen keeps its colour and round caps; only the width changes,
        // making dots 3 units across.
        QPen pen = p.pen();
        pen.setWidthF(3);
        p.setPen(pen);
        for (qreal y : {6.0, 12.0, 18.0}) {
            p.drawPoint(QPointF(9, y));
            p.drawPoint(QPointF(15, y));
        }
    });
}

QIcon fechar(const QColor &cor) {
    return icone(cor, [](QPainter &p) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

} // namespace Icones
