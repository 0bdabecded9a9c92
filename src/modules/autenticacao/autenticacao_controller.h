#pragma once

#include "autenticacao/autenticacao_tempos.h"
#include "autenticacao/i_autenticacao_service.h"
#include "senha/bloqueio_senha.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

// The state of the password screen: the digits typed, the error line and the running check.
// One per visit of the screen. While the guessing bound holds, no digit is taken and the error
// line says how long is left.
class AutenticacaoController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString senha READ senha WRITE setSenha NOTIFY senhaChanged)
    Q_PROPERTY(std::optional<QString> mensagemErro READ mensagemErro NOTIFY mensagemErroChanged)
    Q_PROPERTY(bool validandoSenha READ validandoSenha NOTIFY validandoSenhaChanged)

public:
    static constexpr int tamanhoSenha = 4;
    static inline const QString textoSenhaInvalida = QStringLiteral("Senha inválida");

    AutenticacaoController(std::shared_ptr<IAutenticacaoService> service,
                           std::shared_ptr<BloqueioSenha> bloqueio, AutenticacaoTempos tempos = {},
                           QObject *parent = nullptr);
    ~AutenticacaoController() override;

    const QString &senha() const { return m_senha; }
    void setSenha(const QString &senha);
    const std::optional<QString> &mensagemErro() const { return m_mensagemErro; }
    bool validandoSenha() const { return _validandoSenha; }
    const AutenticacaoTempos &tempos() const { return m_tempos; }
    // Whether input is refused now (too many wrong passwords in a row).
    bool bloqueado() const { return m_bloqueio->restante().has_value(); }

    // Appends a digit while fewer than four are typed. True when the password is then complete
    // and its check should start. Nothing is typed while a check runs.
    bool digitar(QChar digito);
    // Removes the last digit, if any (not while a check runs).
    void apagar();

    // Shows "Senha inválida"; it goes away `tempos().mensagemErro` after the last call.
    void setMensagemErro();

    // Completes when the password is right; fails otherwise. `validandoSenha` is true meanwhile.
    QCoro::Task<> validarSenha(QString senha);

Q_SIGNALS:
    void senhaChanged();
    void mensagemErroChanged();
    void validandoSenhaChanged();

private:
    void setValidandoSenha(bool valor);
    void setMensagem(std::optional<QString> mensagem);
    void limparMensagemErro();
    // Shows how long the lockout lasts, every second until it ends.
    void atualizarBloqueio();

    std::shared_ptr<IAutenticacaoService> m_service;
    std::shared_ptr<BloqueioSenha> m_bloqueio;
    AutenticacaoTempos m_tempos;
    QString m_senha;
    std::optional<QString> m_mensagemErro;
    bool _validandoSenha = false;
    QTimer *m_timerMensagem;
    QTimer *m_timerBloqueio;
    // A check still running when the screen goes does not resume into it.
    CoroutineScope m_escopo;
};
