#include "utils/traducao_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace TraducaoQt {

QString arquivo() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_pt_BR.qm"));
}

bool instalar(QCoreApplication &app) {
    // Owned by the application: it translates for as long as the program runs.
    auto *tradutor = new QTranslator(&app);
    if (!tradutor->load(arquivo())) {
        delete tradutor;
        return false;
    }
    return QCoreApplication::installTranslator(tradutor);
}

} // namespace TraducaoQt
