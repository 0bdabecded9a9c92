#pragma once

#include <QString>

// Replaces accented Latin letters by their base letters ("Preço" -> "Preco") and the
// non-breaking space by a plain space, so receipt text stays ASCII on printers without a UTF-8
// code page. Characters outside the table are kept.
QString textoSemAcentos(const QString &texto);
