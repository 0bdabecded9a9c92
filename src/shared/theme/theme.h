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
inline const QColor toastFundo{0x42, 0x42, 0x42}; // grey 800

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
