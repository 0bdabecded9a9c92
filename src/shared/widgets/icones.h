#pragma once

#include <QColor>
#include <QIcon>

// Outlined icons of the settings screens, drawn here (no icon files): each is painted for the
// size asked, so it stays sharp at any size.
namespace Icones {

QIcon balanca(const QColor &cor);
QIcon impressora(const QColor &cor);
// A long receipt with a zigzag end.
QIcon recibo(const QColor &cor);
// Two stacked server units (DNS).
QIcon servidor(const QColor &cor);
// An arrow pointing left.
QIcon voltar(const QColor &cor);
// The erase key: a left-pointing tag with a cross.
QIcon apagar(const QColor &cor);
// Two pairs of dots: a row that can be dragged.
QIcon arrastar(const QColor &cor);
QIcon fechar(const QColor &cor);

} // namespace Icones
