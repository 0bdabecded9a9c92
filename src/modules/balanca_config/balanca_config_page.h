#pragma once

#include "balanca_config/balanca_config_controller.h"
#include "utils/coroutine_scope.h"

#include <QWidget>

#include <memory>

class CheckboxFormField;
class InfoWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// The scale settings: model, port, tare, speed and, in a section closed at first, the serial
// details; edits go straight into the settings frame's store (saved by the frame). Offers the
// port options and a communication test.
class BalancaConfigPage : public QWidget {
    Q_OBJECT

public:
    static inline const QString textoNaoEncontrei =
        QStringLiteral("Não encontrei a porta de comunicação da minha balança");
    static inline const QString textoDicaTara =
        QStringLiteral("A tara deve ser configurada apenas no Quilora OU apenas na balança. Ao "
                       "configurar em um, NÃO configure no outro.");
    static inline const QString textoInfoTeste =
        QStringLiteral("Para realizar o teste é necessário que algum peso esteja sobre a balança.");
    static inline const QString mensagemPesando = QStringLiteral("Pesando item...");
    // Emptied fields stand for these.
    static constexpr int sleepPadrao = 100;
    static constexpr int tempoLimitePadrao = 3000;
    // The tare field holds at most this many characters ("9,999").
    static constexpr int tamanhoMaximoTara = 5;

    BalancaConfigPage(std::shared_ptr<BalancaConfigController> controller,
                      std::shared_ptr<BalancaConfigStore> store, QWidget *parent = nullptr);
    ~BalancaConfigPage() override;

    // "Comunicação realizada com sucesso!\nPeso: " and the weight as a plain decimal with a point.
    static QString mensagemSucesso(double peso);

    const std::shared_ptr<BalancaConfigController> &controller() const { return m_controller; }
    QComboBox *campoModelo() const { return m_modelo; }
    QComboBox *campoPorta() const { return m_porta; }
    QPushButton *botaoNaoEncontrei() const { return m_naoEncontrei; }
    QLineEdit *campoTara() const { return m_tara; }
    QComboBox *campoBaudRate() const { return m_baudRate; }
    QComboBox *campoEstabilizacao() const { return m_estabilizacao; }
    QToolButton *botaoAvancadas() const { return m_botaoAvancadas; }
    QWidget *secaoAvancadas() const { return m_avancadas; }
    QComboBox *campoBits() const { return m_bits; }
    QComboBox *campoParity() const { return m_parity; }
    QComboBox *campoStopBits() const { return m_stopBits; }
    QLineEdit *campoSleep() const { return m_sleep; }
    QLineEdit *campoTempoLimite() const { return m_tempoLimite; }
    CheckboxFormField *campoLeituraContinua() const { return m_leituraContinua; }
    QPushButton *botaoTestar() const { return m_testar; }
    QPushButton *botaoDetectar() const { return m_detectar; }

    // The communication test under the progress dialog, then the success or error dialog (none
    // once the page is gone, none when cancelled).
    QCoro::Task<> testarComunicacao();
    // Searches every port, model and speed (DeteccaoBalanca) and offers to apply what it found.
    QCoro::Task<> detectarBalanca();
    // The "Opções" dialog and what its option asks for.
    QCoro::Task<> abrirOpcoes();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void preencherPortas();
    void preencherBaudRates();
    void preencherBits();
    void atualizarSelecoes();
    QCoro::Task<> mostrarErro(QString mensagem);

    std::shared_ptr<BalancaConfigController> m_controller;
    QComboBox *m_modelo;
    QComboBox *m_porta;
    QPushButton *m_naoEncontrei;
    QLineEdit *m_tara;
    QComboBox *m_baudRate;
    QComboBox *m_estabilizacao;
    QToolButton *m_botaoAvancadas;
    QWidget *m_avancadas;
    QComboBox *m_bits;
    QComboBox *m_parity;
    QComboBox *m_stopBits;
    QLineEdit *m_sleep;
    QLineEdit *m_tempoLimite;
    CheckboxFormField *m_leituraContinua;
    InfoWidget *m_info;
    QPushButton *m_testar;
    QPushButton *m_detectar;
    // A failed load, shown once the page is on screen.
    QString m_erroCarga;
    CoroutineScope m_escopo;
};
