#pragma once

#include "records/vinculacao/i_vinculacao_service.h"
#include "utils/app_exception.h"
#include "utils/limites_tempo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// A failure of a cloud request, with the text to show (the server's messages where it sent
// some).
class OrbeCloudException : public AppException {
public:
    using AppException::AppException;
};

// A POST that may have reached the server but whose answer never came (a time-out, a connection
// broken off): whether the server acted on it is unknown.
class OrbeSemRespostaException : public OrbeCloudException {
public:
    using OrbeCloudException::OrbeCloudException;
};

// The HTTP client of the cloud API (or of a server on the restaurant's network that serves the
// same API). Configured once, at construction, from the pairing record stored then: base address
// and the headers "Chave" and "CPFCNPJ". Requests may overlap.
class OrbeCloudApi {
public:
    struct Limites {
        // A request that has not finished after this fails as a time-out, with the text a
        // socket time-out gives ("Socket operation timed out").
        std::chrono::milliseconds requisicao = LimitesTempo::requisicaoHttp;
    };

    // Reads the pairing record and configures the client. Never throws: a failed configuration
    // (no pairing record, a deployment setting missing, the record unreadable) is kept and every
    // request fails with it.
    explicit OrbeCloudApi(std::shared_ptr<IVinculacaoService> vinculacaoService);
    OrbeCloudApi(std::shared_ptr<IVinculacaoService> vinculacaoService, Limites limites);

    // The product object of GET "/QuiloraConfig/produto/".
    QCoro::Task<QJsonObject> get();
    // POSTs `body` as JSON to `path` (relative to the base address). The answer body when the
    // status is 200 and the body is a JSON object; nullopt for any other success. A non-empty
    // `chaveIdempotencia` goes in the "Idempotency-Key" header: a server that knows it drops a
    // second copy of the request. A request that left without an answer coming back fails with
    // OrbeSemRespostaException.
    QCoro::Task<std::optional<QJsonObject>> post(QJsonObject body, QString path,
                                                 QByteArray chaveIdempotencia = {});

    const Limites &limites() const { return m_limites; }
    // The base address the requests of this instance use (empty when configuration failed).
    QString baseUrl() const { return m_baseUrl; }
    // The digits sent in "CPFCNPJ".
    QByteArray cpfCnpj() const { return m_cpfCnpj; }

    // "http://" + host + ":" + porta + "/api" of the first pairing record that named a local
    // server in this process; once set it is used by every instance until the process ends.
    static std::optional<QString> baseUrlServidorLocal();

private:
    void inicializar(IVinculacaoService &vinculacaoService);
    // Rethrows the failed configuration, if any.
    void aguardarInicializacao() const;

    Limites m_limites;
    QString m_baseUrl;
    QByteArray m_chave;
    QByteArray m_cpfCnpj;
    std::exception_ptr m_erroInicializacao;
};
