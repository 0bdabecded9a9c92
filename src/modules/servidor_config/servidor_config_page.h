#pragma once

#include "records/vinculacao/vinculacao_entity.h"
#include "servidor_config/servidor_config_controller.h"
#include "utils/coroutine_scope.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;

// The local server's address, edited in place in the settings frame's pairing record (stored
// when the frame saves), with a connection test.
class ServidorConfigPage : public QWidget {
    Q_OBJECT

public:
    static inline const QString mensagemTestando = QStringLiteral("Testando conexão...");
    static inline const QString mensagemSucesso = QStringLiteral("Conexão realizada com sucesso!");

    ServidorConfigPage(std::shared_ptr<ServidorConfigController> controller,
                       std::shared_ptr<VinculacaoEntity> vinculacao, QWidget *parent = nullptr);
    ~ServidorConfigPage() override;

    QLineEdit *campoHost() const { return m_host; }
    QLineEdit *campoPorta() const { return m_porta; }
    QPushButton *botaoTestar() const { return m_testar; }

    // The test under the progress dialog, then the success or error dialog (none once the page
    // is gone).
    QCoro::Task<> testarConexao();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<ServidorConfigController> m_controller;
    std::shared_ptr<VinculacaoEntity> m_vinculacao;
    QLineEdit *m_host;
    QLineEdit *m_porta;
    QPushButton *m_testar;
    bool m_preenchida = false;
    CoroutineScope m_escopo;
};
