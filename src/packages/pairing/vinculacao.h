#pragma once

#include "pairing/aplicativo_enum.h"
#include "utils/app_exception.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A frame's "data" object that cannot be converted (a required key missing or of another type).
class ConversaoVinculacaoException : public AppException {
public:
    using AppException::AppException;
};

// A code offered by the pairing service.
struct Vinculacao {
    QString codigo;
    QDateTime dataExpiracao;

    // From { "codigo", "dataExpiracao" (ISO 8601) }; throws ConversaoVinculacaoException.
    static Vinculacao fromMap(const QJsonObject &map);
};

// The pairing data sent once a code was confirmed.
struct DadosAplicativo {
    QString idVinculacaoAplicativo;
    QString cpfCnpj;
    QString nomeEmpresa;
    qint64 idCliente = 0;
    AplicativoEnum aplicativo = AplicativoEnum::trama;
    std::optional<QString> host;
    std::optional<QString> porta;
    std::optional<QJsonObject> detalhes;

    // From the service's keys ("IdVinculacaoAplicativo", "CpfCnpj", "NomeEmpresa", "IdCliente",
    // "Aplicativo", optional "Host", "Porta", "Detalhes"); throws ConversaoVinculacaoException.
    static DadosAplicativo fromMap(const QJsonObject &map);
    // The same keys back; absent optional keys are left out.
    QJsonObject toMap() const;
};
