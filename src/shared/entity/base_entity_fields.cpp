/*
 * Creates record identities, stamps changes and converts the four base fields to JSON and to their
 * store twin. The UUID comes from the platform's own library, in the same lower-case form on
 * either branch.
 */
#include "entity/base_entity_fields.h"

#include "database/data_hora_texto.h"

#include <QJsonValue>

#ifdef _WIN32
#include <rpc.h>
#else
#include <uuid/uuid.h>
#endif

namespace {

QJsonValue dataHoraJson(const std::optional<QDateTime> &dataHora) {
    // A missing timestamp stays in the object as an explicit null, so the key is present either
    // way.
    return dataHora ? QJsonValue(DataHoraTexto::escrever(*dataHora)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString BaseEntityFields::gerarUuid() {
#ifdef _WIN32
    UUID uuid;
    UuidCreateSequential(&uuid);
    RPC_CSTR texto = nullptr;
    UuidToStringA(&uuid, &texto);
    const QString resultado = QString::fromLatin1(reinterpret_cast<const char *>(texto)).toLower();
    // The RPC runtime allocated this text; it may be freed only now that `resultado` holds its own
    // copy.
    RpcStringFreeA(&texto);
    return resultado;
#else
    uuid_t uuid;
    uuid_generate_time(uuid);
    // 36 characters plus the terminating zero.
    char texto[37];
    uuid_unparse_lower(uuid, texto);
    return QString::fromLatin1(texto);
#endif
}

BaseEntityFields BaseEntityFields::novo() {
    BaseEntityFields fields;
    fields.id = gerarUuid();
    return fields;
}

void BaseEntityFields::atualizarDataHoraUltimaAlteracao() {
    dataHoraUltimaAlteracao = QDateTime::currentDateTime();
}

QJsonObject BaseEntityFields::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("dataHoraCriado"), dataHoraJson(dataHoraCriado)},
        {QStringLiteral("dataHoraDeletado"), dataHoraJson(dataHoraDeletado)},
        {QStringLiteral("dataHoraUltimaAlteracao"), dataHoraJson(dataHoraUltimaAlteracao)},
    };
}

BaseStoreFields BaseEntityFields::toStore() const {
    // Values are matched by position and three share one type, so a reordered field in either
    // struct would still compile and swap timestamps.
    return BaseStoreFields{id, dataHoraCriado, dataHoraDeletado, dataHoraUltimaAlteracao};
}

BaseEntityFields BaseStoreFields::toBaseEntityFields() const {
    return BaseEntityFields{id, dataHoraCriado, dataHoraDeletado, dataHoraUltimaAlteracao};
}
