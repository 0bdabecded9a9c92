#pragma once

#include <QWidget>

class QSvgRenderer;

// The Quilora logo, drawn from the bundled vector image, centred and scaled to fit.
class LogoWidget : public QWidget {
    Q_OBJECT

public:
    explicit LogoWidget(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool valido() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_renderer;
};
