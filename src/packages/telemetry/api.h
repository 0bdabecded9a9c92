#pragma once

#include "telemetry/mapa_json.h"
#include "utils/app_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// What the analytics service answered; the system does not examine it.
struct RespostaApi {
    int status = 0;
    QByteArray corpo;
};

// The analytics service client.
class Api {
public:
    Api() = delete;

    // Path of the event insertion, after the service's base address.
    static QString caminhoInserir() { return QStringLiteral("/Main/Inserir"); }

    // POSTs `corpo` as JSON to the analytics address + "/Main/Inserir" with the headers
    // "accept: *", "Chave: <analytics key>" and "Content-Type: application/json". Any answer,
    // error statuses included, is returned. Fails with ConfiguracaoAusenteException when the
    // address or the key is not configured, and with ApiException when no answer arrives within
    // LimitesTempo::requisicaoHttp or the answer passes Rede::tamanhoMaximoResposta.
    static QCoro::Task<RespostaApi> post(MapaJson corpo);
};

class ApiException : public AppException {
public:
    using AppException::AppException;
};
