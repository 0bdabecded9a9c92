/*
 * Encodes a text with libqrencode into an image of one pixel per module, and paints it enlarged.
 * definirTexto() regenerates the image only when the text changes, so repaints just scale the
 * stored one.
 */
#include "widgets/qr_code_widget.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>

QrCodeWidget::QrCodeWidget(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(sizeHint());
}

QImage QrCodeWidget::gerar(const QString &texto) {
    if (texto.isEmpty()) {
        return {};
    }
    const QByteArray dados = texto.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits; null means it could not
    // encode the text.
    QRcode *qr = QRcode_encodeString(dados.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (qr == nullptr) {
        return {};
    }
    const int margem = 4;
    const int lado = qr->width + 2 * margem;
    QImage imagem(lado, lado, QImage::Format_RGB32);
    imagem.fill(Qt::white);
    for (int y = 0; y < qr->width; ++y) {
        for (int x = 0; x < qr->width; ++x) {
            // Only the lowest bit tells black from white; the others carry module information.
            if ((qr->data[y * qr->width + x] & 1) != 0) {
                imagem.setPixel(x + margem, y + margem, qRgb(0, 0, 0));
            }
        }
    }
    QRcode_free(qr);
    return imagem;
}

void QrCodeWidget::definirTexto(const QString &texto) {
    if (texto == m_texto) {
        return;
    }
    m_texto = texto;
    m_imagem = gerar(texto);
    update();
}

void QrCodeWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_imagem.isNull()) {
        return;
    }
    // Whole pixels per module keep the modules square and sharp.
    const int escala = std::max(1, std::min(width(), height()) / m_imagem.width());
    // 29 modules in 220 px give a scale of 7, so 203 px with 8 px before it.
    const int lado = m_imagem.width() * escala;
    const QRect alvo((width() - lado) / 2, (height() - lado) / 2, lado, lado);
    p.drawImage(alvo, m_imagem);
}
