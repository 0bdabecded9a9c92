/*
 * Turns date-times into the text of a timestamp column and back, both ways through local time,
 * reading an absent value as none and refusing what it cannot parse.
 */
#include "database/data_hora_texto.h"

#include <QMetaType>

namespace DataHoraTexto {

QString escrever(const QDateTime &dataHora) {
    return dataHora.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariant paraColuna(const std::optional<QDateTime> &dataHora) {
    return dataHora ? QVariant(escrever(*dataHora)) : QVariant();
}

std::optional<QDateTime> ler(const QVariant &valor) {
    if (!valor.isValid() || valor.typeId() == QMetaType::Nullptr) {
        return std::nullopt;
    }
    if (valor.typeId() != QMetaType::QString) {
        throw DataHoraInvalidaException(
            QStringLiteral("Data e hora inválida no banco de dados local: valor do tipo %1.")
                .arg(QString::fromLatin1(valor.typeName())));
    }
    const QString texto = valor.toString().trimmed();
    if (texto.isEmpty()) {
        return std::nullopt;
    }
    const QDateTime dataHora = QDateTime::fromString(texto, Qt::ISODateWithMs);
    if (!dataHora.isValid()) {
        throw DataHoraInvalidaException(
            QStringLiteral("Data e hora inválida no banco de dados local: \"%1\".").arg(texto));
    }
    // A text with a zone is shifted: "2024-05-01T12:00:00.000Z" comes back as 09:00 where local
    // time is UTC-3. A text without one is already local and keeps its clock reading.
    return dataHora.toLocalTime();
}

} // namespace DataHoraTexto
