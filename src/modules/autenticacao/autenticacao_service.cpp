#include "autenticacao/autenticacao_service.h"

#include "logs/log_utils.h"
#include "senha/senha_local.h"
#include "utils/async_guard.h"
#include "utils/coroutine_scope.h"

#include <QCoroSignal>
#include <QObject>

namespace {

// Where a check that may outlive its caller leaves its outcome.
class DesfechoVerificacao : public QObject {
    Q_OBJECT

public:
    bool terminou = false;
    std::exception_ptr erro;

Q_SIGNALS:
    void terminado();
};

// Runs the back-end's check to its end, whoever still waits for it. Catches everything: the
// error guard would print the failure, and nothing about a password goes to the console.
QCoro::Task<> verificar(std::shared_ptr<HubAtendimento> hub, QString senha,
                        std::shared_ptr<DesfechoVerificacao> desfecho) {
    try {
        co_await hub->verificarSenha(std::move(senha));
    } catch (...) {
        desfecho->erro = std::current_exception();
    }
    desfecho->terminou = true;
    Q_EMIT desfecho->terminado();
}

} // namespace

AutenticacaoService::AutenticacaoService(std::shared_ptr<FabricaHubAtendimento> fabricaHub,
                                         std::optional<std::chrono::milliseconds> limite)
    : m_limite(limite) {
    if (!fabricaHub) {
        m_erroHub = std::make_exception_ptr(
            AppException(QStringLiteral("Serviço de atendimento não registrado.")));
        return;
    }
    m_hubPendente.emplace(fabricaHub->newInstance());
}

QCoro::Task<std::shared_ptr<HubAtendimento>> AutenticacaoService::hub() {
    if (m_hubPendente) {
        QCoro::Task<std::shared_ptr<HubAtendimento>> pendente = std::move(*m_hubPendente);
        m_hubPendente.reset();
        try {
            m_hub = co_await std::move(pendente);
        } catch (...) {
            m_erroHub = std::current_exception();
        }
    }
    if (m_erroHub) {
        std::rethrow_exception(m_erroHub);
    }
    // A copy: QCoro moves from any non-const lvalue given to co_return, which would empty m_hub
    // for the next try.
    co_return std::shared_ptr<HubAtendimento>(m_hub);
}

QCoro::Task<> AutenticacaoService::validarSenha(QString senha) {
    const std::shared_ptr<HubAtendimento> backend = co_await hub();
    auto desfecho = std::make_shared<DesfechoVerificacao>();
    AsyncGuard::iniciarSemAguardar(verificar(backend, senha, desfecho));
    if (!desfecho->terminou) {
        const auto sinal = co_await qCoro(desfecho.get(), &DesfechoVerificacao::terminado,
                                          m_limite.value_or(backend->limiteVerificacaoSenha()));
        if (!sinal && !desfecho->terminou) {
            throw TempoVerificacaoSenhaException();
        }
    }
    if (desfecho->erro) {
        std::rethrow_exception(desfecho->erro);
    }
    if (backend->aceitaQualquerSenha()) {
        co_return;
    }
    // Not keeping the hash only costs the fallback while the server is down: the password was
    // right, so the settings open anyway.
    const Resultado<void> registrada = co_await capturar(SenhaLocal::registrar(std::move(senha)));
    if (!registrada) {
        AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(registrada.erro()));
    }
}

#include "autenticacao_service.moc"
