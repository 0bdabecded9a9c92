#include "autenticacao/autenticacao_controller.h"

#include "utils/app_exception.h"

#include <QTimer>

AutenticacaoController::AutenticacaoController(std::shared_ptr<IAutenticacaoService> service,
                                               AutenticacaoTempos tempos, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_tempos(tempos)
    , m_timerMensagem(new QTimer(this)) {
    if (!m_service) {
        throw AppException(QStringLiteral("AutenticacaoController sem serviço."));
    }
    m_timerMensagem->setSingleShot(true);
    connect(m_timerMensagem, &QTimer::timeout, this, &AutenticacaoController::limparMensagemErro);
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
    m_timerMensagem->start(m_tempos.mensagemErro);
    if (m_mensagemErro != textoSenhaInvalida) {
        m_mensagemErro = textoSenhaInvalida;
        Q_EMIT mensagemErroChanged();
    }
}

void AutenticacaoController::limparMensagemErro() {
    if (m_mensagemErro) {
        m_mensagemErro.reset();
        Q_EMIT mensagemErroChanged();
    }
}

void AutenticacaoController::setValidandoSenha(bool valor) {
    if (valor != _validandoSenha) {
        _validandoSenha = valor;
        Q_EMIT validandoSenhaChanged();
    }
}

QCoro::Task<> AutenticacaoController::validarSenha(QString senha) {
    const std::shared_ptr<IAutenticacaoService> service = m_service;
    setValidandoSenha(true);
    std::exception_ptr erro;
    try {
        co_await m_escopo.guard(service->validarSenha(std::move(senha)));
    } catch (const TarefaCancelada &) {
        throw;
    } catch (...) {
        erro = std::current_exception();
    }
    setValidandoSenha(false);
    if (erro) {
        std::rethrow_exception(erro);
    }
}
