#pragma once

#include "dialogs/dialogo_modal.h"
#include "impressora_config/impressora_config_controller.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;

// Asks for the name of a port the list does not show.
class PortaManualDialog : public DialogoModal {
    Q_OBJECT

public:
    explicit PortaManualDialog(QWidget *parent);

    // Completes with the text typed when confirmed (as typed), none when dismissed.
    static QCoro::Task<std::optional<QString>> digitar(QWidget *parent);

    QLineEdit *campo() const { return m_campo; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_campo;
};

// The USB printers the transport found, to pick one, type a port by hand or search again.
class DispositivosUsbWidget : public DialogoModal {
    Q_OBJECT

public:
    static inline const QString mensagemCarregando =
        QStringLiteral("Carregando a lista de portas de comunicação...");

    DispositivosUsbWidget(QWidget *parent, std::shared_ptr<ImpressoraConfigController> controller);

    // Opens the dialog on the controller's last search; completes with the chosen device path or
    // the port typed by hand, none when cancelled.
    static QCoro::Task<std::optional<QString>>
    escolher(QWidget *parent, std::shared_ptr<ImpressoraConfigController> controller);

    QListWidget *lista() const { return m_lista; }
    QLabel *textoVazio() const { return m_vazio; }

private:
    void redesenhar();
    QCoro::Task<> informarManualmente();
    QCoro::Task<> atualizar();

    std::shared_ptr<ImpressoraConfigController> m_controller;
    QListWidget *m_lista;
    QLabel *m_vazio;
    std::optional<QString> m_resultado;
    // A search or the manual port's dialog ends with this dialog.
    CoroutineScope m_escopo;
};
