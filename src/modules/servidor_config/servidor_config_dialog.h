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
// saved (through the caller's callback) only after a successful connection test.
class ServidorConfigDialog : public DialogoModal {
    Q_OBJECT

public:
    // The caller's asynchronous save of a working address.
    using OnSalvar = std::function<QCoro::Task<>(QString host, QString porta)>;
    // The back-end's connection test: true when it answers at that address.
    using TestarConexao = std::function<QCoro::Task<bool>(QString host, QString porta)>;

    static inline const QString mensagemFalhaConexao = QStringLiteral(
        "Não foi possível conectar com o servidor no IP e Porta informados, por favor tente "
        "novamente.");

    // Opens the dialog filled with the record's host and port. Completes with true when a working
    // address was saved, false when cancelled or dismissed; a failure of `onSalvar` is raised
    // again here. Without `mostrarBotaoCancelar` only a saved address closes it. `testarConexao`
    // runs under the progress dialog.
    static QCoro::Task<bool> configurar(QWidget *context, OnSalvar onSalvar,
                                        const VinculacaoEntity &vinculacao,
                                        bool mostrarBotaoCancelar, TestarConexao testarConexao);

    // The connection test of the back-end of the stored pairing.
    static TestarConexao testarPeloHub(std::shared_ptr<FabricaHubAtendimento> fabricaHub);

    QLineEdit *campoIp() const { return m_ip; }
    QLineEdit *campoPorta() const { return m_porta; }

private:
    ServidorConfigDialog(QWidget *parent, OnSalvar onSalvar, TestarConexao testarConexao,
                         const VinculacaoEntity &vinculacao, bool mostrarBotaoCancelar);

    QCoro::Task<> salvar();
    // Shows "Campo obrigatório" under a blank field; true when both are filled.
    bool validar();
    bool validarCampo(QLineEdit *campo, QLabel *erro);
    void definirSalvando(bool salvando);

    OnSalvar m_onSalvar;
    TestarConexao m_testarConexao;
    bool m_mostrarBotaoCancelar;
    bool m_salvando = false;
    std::exception_ptr m_erroSalvar;
    QLineEdit *m_ip;
    QLineEdit *m_porta;
    QLabel *m_erroIp;
    QLabel *m_erroPorta;
    QPushButton *m_botaoCancelar = nullptr;
    QPushButton *m_botaoSalvar;
    // The save in progress ends with the dialog.
    CoroutineScope m_escopo;
};
