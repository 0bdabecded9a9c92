#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The green check circle of the success alert; grows in with an elastic curve when shown.
class IconeSucesso : public QWidget {
    Q_OBJECT

public:
    static constexpr int duracaoMs = 1000;

    explicit IconeSucesso(QWidget *parent = nullptr);

    // Current size as a fraction of the full icon (0 before the animation, 1 at its end).
    qreal escala() const { return m_escala; }
    QSize sizeHint() const override { return {120, 120}; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_animacao;
    qreal m_escala = 0;
};

class SuccessDialog {
public:
    SuccessDialog() = delete;

    // Opens the modal alert with the check icon above `message` and the button "OK"; completes
    // when it is closed. It never closes by itself.
    static QCoro::Task<> show(QWidget *parent, QString message);
};
