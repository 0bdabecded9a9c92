#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts (network and socket errors, standard buttons, input methods) in Brazilian
// Portuguese: the cashier reads "Conexão recusada", not "Connection refused".
namespace TraducaoQt {

// The translation file Qt ships for its base module, where this Qt keeps its translations.
QString arquivo();

// Installs Qt's Brazilian Portuguese translation into `app`. False when the file is missing or
// unreadable: Qt then speaks English, and the caller says so in its log.
bool instalar(QCoreApplication &app);

} // namespace TraducaoQt
