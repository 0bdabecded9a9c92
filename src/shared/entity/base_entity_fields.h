#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct BaseStoreFields;

// Identity and timestamps of every stored record. A record is new while dataHoraCriado is none
// and live while dataHoraDeletado is none.
struct BaseEntityFields {
    QString id;
    std::optional<QDateTime> dataHoraCriado;
    std::optional<QDateTime> dataHoraDeletado;
    std::optional<QDateTime> dataHoraUltimaAlteracao;

    // A fresh version-1 UUID and no timestamps.
    static BaseEntityFields novo();
    // A version-1 (time-based) UUID, lower case, 36 characters.
    static QString gerarUuid();

    void atualizarDataHoraUltimaAlteracao();

    // "id", "dataHoraCriado", "dataHoraDeletado", "dataHoraUltimaAlteracao"; timestamps as the
    // database's date-time text, none as null.
    QJsonObject toJson() const;
    BaseStoreFields toStore() const;

    bool operator==(const BaseEntityFields &) const = default;
};

// The same four values on the observable-state side.
struct BaseStoreFields {
    QString id;
    std::optional<QDateTime> dataHoraCriado;
    std::optional<QDateTime> dataHoraDeletado;
    std::optional<QDateTime> dataHoraUltimaAlteracao;

    BaseEntityFields toBaseEntityFields() const;

    bool operator==(const BaseStoreFields &) const = default;
};
