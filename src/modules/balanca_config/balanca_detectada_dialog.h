#pragma once

#include "dialogs/dialogo_modal.h"
#include "scale/deteccao_balanca.h"

#include <QCoroTask>

class QLabel;
class QPushButton;

// "Balança encontrada": what detection found, with "Aplicar" to take it into the settings.
class BalancaDetectadaDialog : public DialogoModal {
    Q_OBJECT

public:
    // True when the installer chose "Aplicar".
    static QCoro::Task<bool> confirmar(QWidget *context, BalancaDetectada balanca);

    // "Porta /dev/ttyUSB0, modelo Toledo, 9600 baud, responde aos pedidos."
    static QString descricao(const BalancaDetectada &balanca);

    QPushButton *botaoAplicar() const { return m_aplicar; }
    QPushButton *botaoCancelar() const { return m_cancelar; }

private:
    BalancaDetectadaDialog(QWidget *parent, const BalancaDetectada &balanca);

    QPushButton *m_cancelar;
    QPushButton *m_aplicar;
};
