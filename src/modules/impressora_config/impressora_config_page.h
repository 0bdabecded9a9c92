#pragma once

#include "impressora_config/impressora_config_controller.h"
#include "utils/coroutine_scope.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

class CheckboxFormField;
class InfoWidget;
class InterruptorFormField;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;

// The printer settings: whether tickets are printed, the connection (USB or network; Bluetooth
// when a stored record says so), paper, compatibility mode, ticket options and a test print of
// the values on screen. Edits the settings frame's store in place; saves nothing itself.
class ImpressoraConfigPage : public QWidget {
    Q_OBJECT

public:
    static inline const QString mensagemCarregandoPortas =
        QStringLiteral("Carregando a lista de portas de comunicação...");
    static inline const QString tituloDesabilitado = QStringLiteral("Habilite a impressão");

    ImpressoraConfigPage(std::shared_ptr<ImpressoraConfigController> controller,
                         std::shared_ptr<ImpressoraConfigStore> store, QWidget *parent = nullptr);
    ~ImpressoraConfigPage() override;

    const std::shared_ptr<ImpressoraConfigController> &controller() const { return m_controller; }
    // Whether the first load (started when the page is first shown) has ended.
    bool carregada() const { return m_carregada; }

    // The slider's positions (0 to 10) as column counts for a paper width.
    static int colunasNaPosicao(EnumTamanhoBobinaImpressora bobina, int posicao);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    ImpressoraConfigStore &store() const { return *m_store; }
    void atualizar();
    void reconstruirBloco();
    QWidget *blocoUsb();
    QWidget *blocoRede();
    QWidget *blocoBluetooth();
    void escreverIpComunicacao();

    QCoro::Task<> carregar();
    QCoro::Task<> escolherPortaUsb();
    QCoro::Task<> escolherBluetooth();
    // The paired devices searched, the installer's choice, and the old device let go.
    QCoro::Task<> escolherEntrePareados(std::shared_ptr<ImpressoraConfigController> controller);
    QCoro::Task<> testar();
    QCoro::Task<> mostrarErro(std::exception_ptr erro);

    std::shared_ptr<ImpressoraConfigController> m_controller;
    std::shared_ptr<ImpressoraConfigStore> m_store;
    bool m_carregada = false;
    bool m_exibida = false;
    bool m_escolhendo = false;

    InfoWidget *m_infoInterna;
    QWidget *m_itensConfiguracao;
    InterruptorFormField *m_interruptor;
    QButtonGroup *m_tipos;
    QVBoxLayout *m_layoutBloco;
    QPointer<QWidget> m_bloco;
    QPointer<QLineEdit> m_campoPortaUsb;
    QPointer<QLineEdit> m_campoHost;
    QPointer<QLineEdit> m_campoPortaRede;
    QPointer<QLabel> m_tituloHost;
    QPointer<QLabel> m_tituloPortaRede;
    QPointer<QLineEdit> m_campoBluetooth;
    QPointer<QLabel> m_tituloBluetooth;
    QComboBox *m_bobina;
    QComboBox *m_modo;
    QComboBox *m_acentuacao;
    CheckboxFormField *m_consultarStatus;
    QLabel *m_notaModo;
    CheckboxFormField *m_aumentarFonte;
    CheckboxFormField *m_codigoBarras;
    QWidget *m_blocoColunas;
    QSlider *m_colunas;
    QLabel *m_textoColunas;
    QPushButton *m_testar;
    CoroutineScope m_escopo;
};
