#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The QR image of a text, black modules on white with the standard quiet zone.
class QrCodeWidget : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeWidget(QWidget *parent = nullptr);

    void definirTexto(const QString &texto);
    const QString &texto() const { return m_texto; }
    // One pixel per module, quiet zone included; null for an empty text.
    const QImage &imagem() const { return m_imagem; }
    QSize sizeHint() const override { return {220, 220}; }

    static QImage gerar(const QString &texto);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_texto;
    QImage m_imagem;
};
