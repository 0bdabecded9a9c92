#pragma once

#include <QWidget>

class QVariantAnimation;

// Time left as a rounded bar in the primary colour on a 30 % primary track; it empties.
class BarraContagem : public QWidget {
    Q_OBJECT

public:
    BarraContagem(QSize tamanho, qreal raio, QWidget *parent = nullptr);

    // 1 when full, 0 when the time is up.
    qreal fracao() const { return m_fracao; }
    void setFracao(qreal fracao);

    // Full again, emptying by itself over `segundos`.
    void iniciar(int segundos);
    void parar();
    bool correndo() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_raio;
    qreal m_fracao = 1;
    QVariantAnimation *m_animacao = nullptr;
};
