#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Reads a printed ticket back from its ESC/POS bytes, as a printer would execute them: text
// lines with their font, bit-image bands stacked into pictures, cuts. A scanner (zbar) decodes
// the bar codes of the pictures. Shared by every test that prints.
namespace LeitorCodigoBarras {

struct LinhaImpressa {
    QString texto;              // UTF-8 text of the line, control bytes removed
    bool negrito = false;       // ESC ! bit 8 when the line ended
    bool dobroAltura = false;   // ESC ! bit 16
    bool fonteReduzida = false; // ESC ! bit 1
};

struct ImagemImpressa {
    QImage imagem;       // white paper, black dots; one band under the other
    int faixas = 0;      // ESC * bands that made it
    QStringList codigos; // EAN-13 codes a scanner reads in it
};

struct ImpressoLido {
    QList<LinhaImpressa> linhas;
    QList<ImagemImpressa> imagens;
    int inicializacoes = 0; // ESC @
    int cortes = 0;         // ESC m, ESC i, GS V
    QStringList erros;      // commands the reader did not understand or cut short

    QStringList textos() const;
    // Every bar code of every picture, in print order.
    QStringList codigos() const;
};

// Executes the whole byte stream. Lines end at LF; an LF right after a band (or its spacing
// commands) only advances the band and makes no text line. ESC * with a mode that has bit 0x20
// set is a 24-dot band (3 bytes a column), otherwise an 8-dot one.
ImpressoLido ler(const QByteArray &bytes);

// The EAN-13 codes zbar reads in a picture (any format; converted to 8-bit grey with a white
// margin around it).
QStringList decodificarEan13(const QImage &imagem);
// The texts of the QR codes zbar reads in a picture (the same preparation).
QStringList decodificarQrCode(const QImage &imagem);

} // namespace LeitorCodigoBarras
