/*
 * Converts between a scale model and its hyphenated lower-case name.
 */
#include "scale/enum_modelo_balanca.h"

QString EnumModeloBalanca::nome() const {
    return displayText().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::optional<EnumModeloBalanca> EnumModeloBalanca::porNome(const QString &nome) {
    // Same folding as `nome()`, so " Urano EOT " and "urano-eot" both match `uranoEot`.
    const QString procurado = nome.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    for (const EnumModeloBalanca &modelo : values()) {
        if (modelo.nome() == procurado) {
            return modelo;
        }
    }
    return std::nullopt;
}
