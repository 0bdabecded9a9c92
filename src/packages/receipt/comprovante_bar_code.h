#pragma once

#include "receipt/comandos_impressora.h"
#include "receipt/comprovante_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

// One EAN-13 bar code rendered for a receipt: drawn upright with its digits, then turned into
// the 24-dot column bands of ESC * (each band: ESC 3 16, header, packed columns, optional LF,
// ESC 2).
class ComprovanteBarCode {
public:
    // `codigo`: 12 digits (the check digit is computed) or 13 digits with a correct check digit.
    ComprovanteBarCode(QString codigo, int numeroColunas, const ComandosImpressora &config);

    // The bytes of all bands. Fails with `ComprovanteException` when the code is not a valid
    // EAN-13; nothing is produced then.
    QCoro::Task<QByteArray> builder();
    // The same work without a coroutine, for callers that are not asynchronous.
    QByteArray construir() const;

    // The upright symbol as drawn before the raster steps: white background, black bars and
    // digits; 350 × 140 below 48 columns, else 550 × 220.
    QImage desenhar() const;

    // The 13 digits of a valid code (check digit added to 12 digits), or `ComprovanteException`.
    static QString validarEan13(const QString &codigo);
    // Two bytes, low then high; fails outside 0..8388608 with the band-header message.
    static QByteArray intLowHigh(int valor);

private:
    QString m_codigo;
    int m_numeroColunas;
    ComandosImpressora m_config;
};
