/*
 * Holds the typed digits, the error line and the running check of the password screen, and signals
 * a change only when a value differs. A digit goes through digitar, which answers when the
 * password is complete; the caller then awaits validarSenha, whose outcome feeds the lockout
 * count. Two timers share the error line: a single-shot one clears the wrong-password text, a
 * one-second one rewrites the lockout text and has precedence.
 */
#include "autenticacao/autenticacao_controller.h"

#include "utils/app_exception.h"

#include <QTimer>

AutenticacaoController::AutenticacaoController(std::shared_ptr<IAutenticacaoService> service,
                                               std::shared_ptr<BloqueioSenha> bloqueio,
                                               AutenticacaoTempos tempos, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_bloqueio(std::move(bloqueio))
    , m_tempos(tempos)
    , m_timerMensagem(new QTimer(this))
    , m_timerBloqueio(new QTimer(this)) {
    if (!m_service || !m_bloqueio) {
        throw AppException(QStringLiteral("AutenticacaoController sem serviço."));
    }
    m_timerMensagem->setSingleShot(true);
    connect(m_timerMensagem, &QTimer::timeout, this, &AutenticacaoController::limparMensagemErro);
    m_timerBloqueio->setInterval(1000);
    connect(m_timerBloqueio, &QTimer::timeout, this, &AutenticacaoController::atualizarBloqueio);
    // A lockout earned before this visit (or before a restart) still holds.
    atualizarBloqueio();
}

AutenticacaoController::~AutenticacaoController() {
    m_escopo.cancel();
}

void AutenticacaoController::setSenha(const QString &senha) {
    if (senha != m_senha) {
        m_senha = senha;
        Q_EMIT senhaChanged();
    }
}

bool AutenticacaoController::digitar(QChar digito) {
    if (_validandoSenha || digito < QLatin1Char('0') || digito > QLatin1Char('9')) {
        return false;
    }
    if (bloqueado()) {
        atualizarBloqueio();
        return false;
    }
    if (m_senha.size() < tamanhoSenha) {
        setSenha(m_senha + digito);
    }
    return m_senha.size() == tamanhoSenha;
}

void AutenticacaoController::apagar() {
    if (_validandoSenha || m_senha.isEmpty()) {
        return;
    }
    setSenha(m_senha.chopped(1));
}

void AutenticacaoController::setMensagemErro() {
    // validarSenha counts the failure before it throws, so a failure that sets off the lockout
    // already shows the time left here.
    if (bloqueado()) {
        atualizarBloqueio();
        return;
    }
    m_timerMensagem->start(m_tempos.mensagemErro);
    setMensagem(textoSenhaInvalida);
}

void AutenticacaoController::setMensagem(std::optional<QString> mensagem) {
    if (m_mensagemErro != mensagem) {
        m_mensagemErro = std::move(mensagem);
        Q_EMIT mensagemErroChanged();
    }
}

void AutenticacaoController::limparMensagemErro() {
    // While the one-second timer runs, the line belongs to the lockout and must not be cleared.
    if (!m_timerBloqueio->isActive()) {
        setMensagem(std::nullopt);
    }
}

void AutenticacaoController::atualizarBloqueio() {
    const std::optional<std::chrono::seconds> restante = m_bloqueio->restante();
    if (restante) {
        m_timerMensagem->stop();
        if (!m_timerBloqueio->isActive()) {
            m_timerBloqueio->start();
        }
        setMensagem(BloqueioSenha::mensagem(*restante));
        return;
    }
    // Clears only a line the lockout wrote; with the timer idle a wrong-password text stays.
    if (m_timerBloqueio->isActive()) {
        m_timerBloqueio->stop();
        setMensagem(std::nullopt);
    }
}

void AutenticacaoController::setValidandoSenha(bool valor) {
    if (valor != _validandoSenha) {
        _validandoSenha = valor;
        Q_EMIT validandoSenhaChanged();
    }
}

QCoro::Task<> AutenticacaoController::validarSenha(QString senha) {
    // The local copy keeps the service alive across the suspension, even if the controller goes.
    const std::shared_ptr<IAutenticacaoService> service = m_service;
    setValidandoSenha(true);
    const Resultado<void> valida =
        co_await m_escopo.capturar(service->validarSenha(std::move(senha)));
    // capturar returns a failure as a value, so the flag falls on both outcomes and typing works
    // again before the caller resumes.
    setValidandoSenha(false);
    if (!valida) {
        m_bloqueio->registrarFalha();
        valida.relancar();
    }
    m_bloqueio->registrarSucesso();
}
