#pragma once

#include "pairing/aplicativo_vinculado_enum.h"
#include "pairing/vinculacao.h"
#include "utils/coroutine_scope.h"
#include "vinculacao/vinculacao_controller.h"
#include "widgets/barra_contagem.h"
#include "widgets/qr_code_widget.h"

#include <QImage>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

// The pairing screen: the CPF/CNPJ asked for in step 1, the code with its QR image and its
// countdown in step 2. What happens with the pairing data and with failures is the module's.
class VinculacaoPage : public QWidget {
    Q_OBJECT

public:
    using OnVinculacao = std::function<void(const DadosAplicativo &)>;
    // The screen, the failure and its trace.
    using OnError = std::function<void(QWidget *, std::exception_ptr, QString)>;

    VinculacaoPage(std::shared_ptr<VinculacaoController> controller, QString titulo, QString logo,
                   QString fundo, OnVinculacao onVinculacao, OnError onError,
                   AplicativoVinculadoEnum aplicativo, QWidget *parent = nullptr);
    ~VinculacaoPage() override;

    const std::shared_ptr<VinculacaoController> &controller() const { return m_controller; }
    QLineEdit *campoCpfCnpj() const { return m_campo; }
    QLabel *erroCampo() const { return m_erroCampo; }
    QPushButton *botaoVincular() const { return m_botao; }
    // Runs while the connection is being opened; each tick turns the spinner in the button.
    QTimer *giro() const { return m_giro; }
    QWidget *etapa1() const { return m_etapa1; }
    QWidget *etapa2() const { return m_etapa2; }
    QLabel *rotuloCodigo() const { return m_codigo; }
    QrCodeWidget *qrCode() const { return m_qr; }
    BarraContagem *barraContagem() const { return m_barra; }

    // "Vincular": validates the field, then asks for a code; a failure goes to onError and
    // back to step 1 with the text kept.
    QCoro::Task<> vincular();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool validar();
    void atualizarEtapa();
    void atualizarCarregando();
    void atualizarCodigo();
    void falhar(std::exception_ptr erro);

    std::shared_ptr<VinculacaoController> m_controller;
    OnVinculacao m_onVinculacao;
    OnError m_onError;
    AplicativoVinculadoEnum m_aplicativo;
    QImage m_ladrilho;
    QStackedWidget *m_etapas;
    QWidget *m_etapa1;
    QWidget *m_etapa2;
    QLineEdit *m_campo;
    QLabel *m_erroCampo;
    QPushButton *m_botao;
    QTimer *m_giro;
    int m_anguloGiro = 0;
    QrCodeWidget *m_qr;
    QLabel *m_codigo;
    BarraContagem *m_barra;
    bool m_vinculando = false;
    CoroutineScope m_escopo;
};
