#pragma once

#include <QAbstractButton>

// A list row with its title on the left and an on/off switch on the right; a click anywhere on
// it flips the switch.
class InterruptorFormField : public QAbstractButton {
    Q_OBJECT

public:
    explicit InterruptorFormField(const QString &titulo, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
