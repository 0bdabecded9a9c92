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

// Pairing data that must not be stored: a "Host" that is no host name or IP address (libpq would
// read `x,/dir` as a Unix-domain socket folder), a "Porta" that is no number from 1 to 65535.
// Unlike a conversion failure it ends the pairing, and its text is for the screen.
class VinculacaoRecusadaException : public AppException {
public:
    using AppException::AppException;
};

// A code offered by the pairing service.
struct CodigoVinculacao {
    QString codigo;
    QDateTime dataExpiracao;

    // From { "codigo", "dataExpiracao" (ISO 8601) }; throws ConversaoVinculacaoException.
    static CodigoVinculacao fromMap(const QJsonObject &map);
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
    // "Aplicativo", optional "Host", "Porta", "Detalhes"); throws ConversaoVinculacaoException,
    // or VinculacaoRecusadaException for a "Host" or "Porta" that is present and not blank but
    // invalid.
    static DadosAplicativo fromMap(const QJsonObject &map);
    // The same keys back; absent optional keys are left out.
    QJsonObject toMap() const;
};
