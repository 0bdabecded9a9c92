#pragma once

#include "utils/app_exception.h"
#include "utils/limites_tempo.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <optional>

// The reachability test of a server address failed; the message is the text shown to the user.
class ConexaoException : public AppException {
public:
    using AppException::AppException;
};

class ConnectivityUtils {
public:
    ConnectivityUtils() = delete;

    // What an HTTP GET ended with, as the failure mapping needs it.
    struct ResultadoRequisicao {
        QNetworkReply::NetworkError erro = QNetworkReply::NoError;
        // The client's own text of the failure (QNetworkReply::errorString()).
        QString mensagemCliente;
        // Present when the server answered.
        std::optional<int> status;
        QString reasonPhrase;

        static ResultadoRequisicao de(const QNetworkReply &reply);
    };

    // GETs `url`. Completes on a success status; otherwise throws ConexaoException with the
    // message of `mensagemDeFalha`, also when no answer came within `limite` (a time-out).
    // Runs on the UI thread.
    static QCoro::Task<>
    testarConexaoIp(QString url, std::chrono::milliseconds limite = LimitesTempo::testeConexao);

    // The user's message for a finished request, or none when it succeeded:
    // an error status gives its reason phrase; a time-out, "Tempo limite de conexão excedido.";
    // a failure that is not a connection failure, "Não foi possível se conectar com o servidor: "
    // and the client's text; an unreachable network, "Conexão com a internet indisponível.";
    // any other connection failure, "Não foi possível se conectar com o servidor".
    static std::optional<QString> mensagemDeFalha(const ResultadoRequisicao &resultado);

    // Qt reports an unreachable network (ENETUNREACH, WSAENETUNREACH) as a generic network error
    // carrying the socket engine's "Network unreachable" text; this recognises that text, also
    // when translated.
    static bool redeInalcancavel(const ResultadoRequisicao &resultado);
};
