/*
 * Supplies the application's fonts, colours and widget styles. `aplicar` registers the bundled
 * font files and stores the family names they report in two globals, which the font functions read
 * at each call. It should therefore run before widgets ask for fonts: a QFont built earlier keeps
 * the fallback family name.
 */
#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>

namespace Theme {
namespace {

// Fallback names, in use until `aplicar` runs and kept when a font file cannot be loaded.
QString g_familia = QStringLiteral("Open Sans");
QString g_familiaCondensada = QStringLiteral("Open Sans Condensed");

QString carregar(const QString &arquivo, const QString &padrao) {
    // Uncompressed resources are read in place: no heap copy of the font.
    const QResource recurso(arquivo);
    // `fromRawData` only points at the resource's memory, which has to stay registered while the
    // font is in use. A compressed resource is unpacked into a buffer of its own.
    const QByteArray dados =
        recurso.isValid() && recurso.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(recurso.data()),
                                      static_cast<qsizetype>(recurso.size()))
            : recurso.uncompressedData();
    const int id = QFontDatabase::addApplicationFontFromData(dados);
    // A font that fails to load has id -1, which gives an empty family list and so the fallback
    // `padrao`.
    const QStringList familias = QFontDatabase::applicationFontFamilies(id);
    return familias.isEmpty() ? padrao : familias.first();
}

QFont fonte(int pontos, QFont::Weight peso) {
    QFont f(g_familia);
    f.setPointSize(pontos);
    f.setWeight(peso);
    return f;
}

} // namespace

QString familiaFonte() {
    return g_familia;
}
QString familiaFonteCondensada() {
    return g_familiaCondensada;
}

QFont bodyLarge() {
    return fonte(120, QFont::Bold);
}
QFont bodyMedium() {
    return fonte(80, QFont::Bold);
}
QFont bodySmall() {
    return fonte(30, QFont::Normal);
}
QFont fontePx(int px, QFont::Weight peso) {
    QFont f(g_familia);
    f.setPixelSize(px);
    f.setWeight(peso);
    return f;
}

QString css(const QColor &cor) {
    // `name()` leaves the alpha out, so it serves opaque colours only. `barreira`, with alpha 138,
    // becomes "rgba(0, 0, 0, 138)".
    if (cor.alpha() == 255) {
        return cor.name();
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(cor.red())
        .arg(cor.green())
        .arg(cor.blue())
        .arg(cor.alpha());
}

void aplicar(QApplication &app) {
    g_familia = carregar(QStringLiteral(":/fonts/OpenSans-Regular.ttf"), g_familia);
    // Loaded for their weights alone; the returned names are dropped, and `g_familia` stays the
    // one the regular file reported.
    carregar(QStringLiteral(":/fonts/OpenSans-Semibold.ttf"), g_familia);
    carregar(QStringLiteral(":/fonts/OpenSans-Bold.ttf"), g_familia);
    g_familiaCondensada =
        carregar(QStringLiteral(":/fonts/OpenSans-CondBold.ttf"), g_familiaCondensada);

    // Starts from the current palette, so roles not set here keep their colours.
    QPalette p = app.palette();
    p.setColor(QPalette::Window, fundoPagina);
    p.setColor(QPalette::WindowText, texto);
    p.setColor(QPalette::Base, superficie);
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Button, primaria);
    p.setColor(QPalette::ButtonText, sobrePrimaria);
    p.setColor(QPalette::Highlight, primaria);
    p.setColor(QPalette::HighlightedText, sobrePrimaria);
    app.setPalette(p);

    QFont base(g_familia);
    base.setPointSize(12);
    app.setFont(base);

    // The three-argument `arg` fills %1, %2 and %3 wherever they occur: %1 is the primary colour,
    // "#ffa008", %2 the disabled button and %3 the borders.
    app.setStyleSheet(QStringLiteral(R"(
QPushButton {
    background-color: %1; color: white; font-weight: bold; font-size: 16pt;
    border: none; border-radius: 8px; padding: 8px 20px;
}
QPushButton:disabled { background-color: %2; }
QPushButton[flat="true"] {
    background-color: transparent; color: %1; font-weight: 600; font-size: 16pt;
}
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox {
    background-color: white; border: 1px solid %3; border-radius: 4px; padding: 6px;
}
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 2px solid %1; }
QComboBox QAbstractItemView {
    background-color: white; color: black; border: 1px solid %3; outline: 0;
    selection-background-color: %1; selection-color: white;
}
QComboBox::drop-down { border: none; width: 28px; }
QComboBox::down-arrow { image: url(:/images/seta_baixo.svg); width: 12px; height: 8px; }
QComboBox::item { color: black; background-color: white; }
QComboBox::item:selected { color: white; background-color: %1; }
)")
                          .arg(primaria.name(), botaoDesabilitado.name(), borda.name()));
}

} // namespace Theme
