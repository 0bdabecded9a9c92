#pragma once

#include "dialogs/dialogo_modal.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class FabricaHubAtendimento;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks again for the local server's address when the server cannot be reached. The address is
// saved (through the caller's callback) only after a successful connection test. Anyone may try
// the stored address again; another address needs the settings password, checked against the
// hash the station keeps (SenhaLocal) since the server that owns the password is the one that
// does not answer, and bounded like the password screen (BloqueioSenha). Without a kept hash the
// way out is pairing again (`onVincular`, offered when given).
class ServidorConfigDialog : public DialogoModal {
    Q_OBJECT

public:
    // The caller's asynchronous save of a working address.
    using OnSalvar = std::function<QCoro::Task<>(QString host, QString porta)>;
    // The back-end's connection test: true when it answers at that address.
    using TestarConexao = std::function<QCoro::Task<bool>(QString host, QString porta)>;
    // The caller goes to the pairing screen (called after the dialog closed).
    using OnVincular = std::function<void()>;

    static inline const QString mensagemFalhaConexao = QStringLiteral(
        "Não foi possível conectar com o servidor no IP e Porta informados, por favor tente "
        "novamente.");
    static inline const QString mensagemSemSenha = QStringLiteral(
        "Não há senha registrada neste computador para alterar o servidor. Tente o endereço "
        "atual novamente ou vincule o dispositivo de novo.");
    static inline const QString mensagemSenhaInvalida = QStringLiteral("Senha inválida");
    static inline const QString mensagemDigiteSenha =
        QStringLiteral("Digite a senha de acesso para alterar o endereço.");

    // Opens the dialog filled with the record's host and port. Completes with true when a working
    // address was saved, false when cancelled or dismissed; a failure of `onSalvar` is raised
    // again here. Without `mostrarBotaoCancelar` only a saved address closes it. `testarConexao`
    // runs under the progress dialog.
    static QCoro::Task<bool> configurar(QWidget *context, OnSalvar onSalvar,
                                        const VinculacaoEntity &vinculacao,
                                        bool mostrarBotaoCancelar, TestarConexao testarConexao,
                                        OnVincular onVincular = {});

    // The connection test of the back-end of the stored pairing.
    static TestarConexao testarPeloHub(std::shared_ptr<FabricaHubAtendimento> fabricaHub);

    QLineEdit *campoIp() const { return m_ip; }
    QLineEdit *campoPorta() const { return m_porta; }
    QLineEdit *campoSenha() const { return m_senha; }

private:
    ServidorConfigDialog(QWidget *parent, OnSalvar onSalvar, TestarConexao testarConexao,
                         const VinculacaoEntity &vinculacao, bool mostrarBotaoCancelar,
                         OnVincular onVincular);

    // Whether the typed address is the stored one (which anyone may try again).
    bool enderecoOriginal() const;
    // The password for another address: true when it matches the kept hash. Shows why not.
    QCoro::Task<bool> autorizar();
    void mostrarErroSenha(const QString &mensagem);

    QCoro::Task<> salvar();
    // Shows "Campo obrigatório" under a blank field; true when both are filled.
    bool validar();
    bool validarCampo(QLineEdit *campo, QLabel *erro);
    void definirSalvando(bool salvando);

    OnSalvar m_onSalvar;
    TestarConexao m_testarConexao;
    OnVincular m_onVincular;
    bool m_vincular = false;
    QString m_hostOriginal;
    QString m_portaOriginal;
    bool m_mostrarBotaoCancelar;
    bool m_salvando = false;
    std::exception_ptr m_erroSalvar;
    QLineEdit *m_ip;
    QLineEdit *m_porta;
    QLineEdit *m_senha;
    QLabel *m_erroIp;
    QLabel *m_erroPorta;
    QLabel *m_erroSenha;
    QPushButton *m_botaoCancelar = nullptr;
    QPushButton *m_botaoSalvar;
    // The save in progress ends with the dialog.
    CoroutineScope m_escopo;
};
