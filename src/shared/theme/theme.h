#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

// The application's look: orange on light grey, Open Sans everywhere.
namespace Theme {

inline const QColor primaria{0xFF, 0xA0, 0x08};    // 0xFFFFA008
inline const QColor secundaria{0xC0, 0x79, 0x09};  // 0xFFC07909
inline const QColor fundoPagina{0xF0, 0xF1, 0xF5}; // page and top bar
inline const QColor textoCinza{0x4B, 0x4B, 0x55};
inline const QColor superficie{Qt::white};
inline const QColor texto{Qt::black};
inline const QColor toastFundo{0x42, 0x42, 0x42};        // grey 800
inline const QColor erro{0xBA, 0x1A, 0x1A};              // error texts of forms and dialogs
inline const QColor erroVivo{0xD3, 0x2F, 0x2F};          // the pairing field's error (red 700)
inline const QColor sucesso{0x4C, 0xAF, 0x50};           // the success dialog's mark (green 500)
inline const QColor fundoInfo{0xEE, 0xEE, 0xEE};         // information boxes (grey 200)
inline const QColor textoInfo{0x61, 0x61, 0x61};         // their text (grey 700)
inline const QColor trilhoDesligado{0xC4, 0xC4, 0xCC};   // a switch's track when off
inline const QColor botaoDesabilitado{0xBD, 0xBD, 0xBD}; // grey 400
inline const QColor borda{0x9E, 0x9E, 0x9E};             // input fields (grey 500)
inline const QColor barreira{0, 0, 0, 138};              // behind a modal dialog
inline const QColor veuCartao{0xFF, 0xFF, 0xFF, 204};    // the pairing card over its tiles
inline const QColor teclaPressionada{0, 0, 0, 20};       // a pressed key of the keypad
inline const QColor sobrePrimaria{Qt::white};            // text and icons on the primary colour
// The weighing screen's status colours (the orange one is `primaria`).
inline const QColor statusVerde{0x35, 0xAF, 0x68};
inline const QColor statusCinza{0x7D, 0x7D, 0x87};
inline const QColor statusVermelho{0xF4, 0x43, 0x36};

// A colour as a style sheet takes it: "#rrggbb", or "rgba(r, g, b, a)" when not opaque.
QString css(const QColor &cor);

// Font families as the bundled files declare them.
QString familiaFonte();
QString familiaFonteCondensada();

// Text roles (sizes in points).
QFont bodyLarge();  // 120 bold
QFont bodyMedium(); // 80 bold, grey text
QFont bodySmall();  // 30, grey text
// The application's family at `px` pixels, for text laid out to pixel measures.
QFont fontePx(int px, QFont::Weight peso = QFont::Normal);

// Loads the bundled fonts and applies palette, font and widget styles to the application.
void aplicar(QApplication &app);

} // namespace Theme
