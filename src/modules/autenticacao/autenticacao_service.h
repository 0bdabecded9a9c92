#pragma once

#include "autenticacao/i_autenticacao_service.h"
#include "hub/hub_atendimento.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// The settings password, checked by the back-end of the stored pairing. The back-end is chosen
// once, at construction; a failed choice makes every check fail with that failure. A check
// without an answer within the back-end's own limit (or `limite`, when given) fails too, and a
// late answer is ignored. A password the back-end accepts is kept as a slow hash (SenhaLocal),
// so the station can still check it while that back-end is unreachable.
class AutenticacaoService : public IAutenticacaoService {
public:
    AutenticacaoService(std::shared_ptr<FabricaHubAtendimento> fabricaHub,
                        std::optional<std::chrono::milliseconds> limite = std::nullopt);

    QCoro::Task<> validarSenha(QString senha) override;

private:
    QCoro::Task<std::shared_ptr<HubAtendimento>> hub();

    std::optional<QCoro::Task<std::shared_ptr<HubAtendimento>>> m_hubPendente;
    std::shared_ptr<HubAtendimento> m_hub;
    std::exception_ptr m_erroHub;
    std::optional<std::chrono::milliseconds> m_limite;
};

// The failure of a check that did not end in time.
class TempoVerificacaoSenhaException : public AppException {
public:
    TempoVerificacaoSenhaException()
        : AppException(QStringLiteral("Tempo limite de conexão excedido.")) {}
};
