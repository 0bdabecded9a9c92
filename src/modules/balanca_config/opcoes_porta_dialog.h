#pragma once

#include "dialogs/dialogo_modal.h"

#include <QCoroTask>

#include <optional>

class QPushButton;

// "Opções" of the scale page's port: refresh the list of ports, or type the port by hand.
class OpcoesPortaDialog : public DialogoModal {
    Q_OBJECT

public:
    enum class Opcao { atualizarLista, informarManualmente };

    static inline const QString textoAtualizar =
        QStringLiteral("Atualizar a lista de portas disponíveis");
    static inline const QString textoInformar = QStringLiteral("Informar a porta manualmente");

    // Opens the dialog; completes with the option chosen, or none when it was closed otherwise.
    static QCoro::Task<std::optional<Opcao>> escolher(QWidget *context);

    QPushButton *botao(Opcao opcao) const;

private:
    explicit OpcoesPortaDialog(QWidget *parent);

    QPushButton *m_atualizar;
    QPushButton *m_informar;
    std::optional<Opcao> m_escolhida;
};
