/*
 * Gives one fixed text, whatever number the object holds.
 */
#include "pairing/aplicativo_vinculado_enum.h"

QString AplicativoVinculadoEnum::displayText() const {
    return QStringLiteral("Quilora");
}
