#pragma once

#include "dialogs/dialogo_modal.h"
#include "impressora_config/impressora_config_controller.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>

#include <memory>

class IndicadorProgresso;
class QLabel;
class QListWidget;

// The paired Bluetooth devices: picking one copies it into the edited printer settings.
class DispositivosPareadosWidget : public DialogoModal {
    Q_OBJECT

public:
    DispositivosPareadosWidget(QWidget *parent,
                               std::shared_ptr<ImpressoraConfigController> controller);

    // Opens the dialog on the controller's last search; completes when it closes.
    static QCoro::Task<> exibir(QWidget *parent,
                                std::shared_ptr<ImpressoraConfigController> controller);

    QListWidget *lista() const { return m_lista; }
    QLabel *textoVazio() const { return m_vazio; }
    IndicadorProgresso *progresso() const { return m_progresso; }

private:
    void redesenhar();
    void escolher(int indice);
    QCoro::Task<> configurarBluetooth();

    std::shared_ptr<ImpressoraConfigController> m_controller;
    IndicadorProgresso *m_progresso;
    QListWidget *m_lista;
    QLabel *m_vazio;
    CoroutineScope m_escopo;
};
