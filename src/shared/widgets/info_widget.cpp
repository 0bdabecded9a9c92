/*
 * Shows a wrapping text on a rounded coloured background, with a painted information icon to its
 * left. The icon is a private fixed-size widget that draws itself from theme colours; the frame
 * styles the label and places both in one row.
 */
#include "info_widget.h"

#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

class IconeInfo : public QWidget {
public:
    explicit IconeInfo(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves a 19 x 19 circle, with room for the half of the 2 px pen that falls outside it.
        const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(Theme::textoInfo, 2));
        p.drawEllipse(area);
        const qreal cx = area.center().x();
        p.setPen(QPen(Theme::textoInfo, 2.2, Qt::SolidLine, Qt::RoundCap));
        // The stem runs from 10.05 to 15.75 down the widget, below the dot centred at 6.63.
        p.drawLine(QPointF(cx, area.top() + area.height() * 0.45),
                   QPointF(cx, area.bottom() - area.height() * 0.25));
        // The stem's pen would otherwise outline the dot and enlarge its radius from 1.4 to 2.5.
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::textoInfo);
        p.drawEllipse(QPointF(cx, area.top() + area.height() * 0.27), 1.4, 1.4);
    }
};

} // namespace

InfoWidget::InfoWidget(const QString &text, QWidget *parent)
    : QFrame(parent)
    , m_texto(new QLabel(text, this)) {
    setObjectName(QStringLiteral("infoWidget"));
    // The selector matches the object name set above, so the background and radius apply to the
    // frame and not to its children; renaming one without the other loses the style.
    setStyleSheet(QStringLiteral("#infoWidget { background-color: %1; border-radius: 8px; }")
                      .arg(Theme::fundoInfo.name()));

    m_texto->setObjectName(QStringLiteral("texto"));
    m_texto->setWordWrap(true);
    QFont fonte(Theme::familiaFonte());
    fonte.setPointSize(13);
    m_texto->setFont(fonte);
    m_texto->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::textoInfo.name()));

    auto *linha = new QHBoxLayout(this);
    linha->setContentsMargins(12, 10, 12, 10);
    linha->setSpacing(10);
    // Keeps the icon beside the first line when the text wraps.
    linha->addWidget(new IconeInfo(this), 0, Qt::AlignTop);
    linha->addWidget(m_texto, 1);
}

QString InfoWidget::text() const {
    return m_texto->text();
}
