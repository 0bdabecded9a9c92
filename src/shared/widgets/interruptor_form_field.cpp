/*
 * Paints a checkable button as a title with a sliding switch; the click handling and the checked
 * state come from QAbstractButton, and painting only reads them.
 */
#include "widgets/interruptor_form_field.h"

#include "theme/theme.h"

#include <QPainter>

InterruptorFormField::InterruptorFormField(const QString &titulo, QWidget *parent)
    : QAbstractButton(parent) {
    setText(titulo);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QFont fonte(Theme::familiaFonte());
    fonte.setPointSize(14);
    setFont(fonte);
}

QSize InterruptorFormField::sizeHint() const {
    // The 96 px cover the 16 px left inset and the 72 px kept for the switch, with 8 to spare.
    return {fontMetrics().horizontalAdvance(text()) + 96, 48};
}

void InterruptorFormField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Theme::texto);
    p.drawText(rect().adjusted(16, 0, -72, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF trilho(width() - 64, height() / 2.0 - 12, 48, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Theme::primaria : Theme::trilhoDesligado);
    p.drawRoundedRect(trilho, 12, 12);
    // The 20 px knob keeps 2 px from either end: in a row 300 wide the track spans 236 to 284, and
    // the knob starts at 262 when on and 238 when off.
    const qreal x = isChecked() ? trilho.right() - 22 : trilho.left() + 2;
    p.setBrush(Theme::superficie);
    p.drawEllipse(QRectF(x, trilho.top() + 2, 20, 20));
}
