#pragma once

#include "dialogs/dialogo_modal.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Informar porta": the scale's port typed by hand ("Automática" asks for automatic detection).
class InformarPortaDialog : public DialogoModal {
    Q_OBJECT

public:
    // Opens the dialog; completes with the text typed when confirmed (never blank), none when
    // cancelled or closed otherwise.
    static QCoro::Task<std::optional<QString>> informarPortaDeComunicacao(QWidget *context);

    QLineEdit *campoPorta() const { return m_porta; }
    QLabel *rotuloErro() const { return m_erro; }
    QPushButton *botaoCancelar() const { return m_cancelar; }
    QPushButton *botaoConfirmar() const { return m_confirmar; }

private:
    explicit InformarPortaDialog(QWidget *parent);

    // Shows "Campo obrigatório" under a blank field; true when filled.
    bool validar();
    void confirmar();

    QLineEdit *m_porta;
    QLabel *m_erro;
    QPushButton *m_cancelar;
    QPushButton *m_confirmar;
    std::optional<QString> m_informada;
};
