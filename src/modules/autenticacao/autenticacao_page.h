#pragma once

#include "autenticacao/autenticacao_controller.h"
#include "core/router.h"
#include "utils/coroutine_scope.h"
#include "widgets/barra_contagem.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class IndicadorProgresso;
class QLabel;
class QPushButton;
class QVariantAnimation;

// One box of the password row: "*" once its digit is typed, a spinner while the check runs, a
// red border while the error shows.
class CaixaDigito : public QWidget {
    Q_OBJECT

public:
    explicit CaixaDigito(QWidget *parent = nullptr);

    void definir(bool preenchida, bool erro, bool validando);
    bool preenchida() const { return m_preenchida; }
    bool erro() const { return m_erro; }
    IndicadorProgresso *indicador() const { return m_indicador; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_preenchida = false;
    bool m_erro = false;
    IndicadorProgresso *m_indicador;
};

// The password screen in front of the settings: four digit boxes filled from the on-screen keypad
// or the keyboard; the fourth digit starts the check. The right password replaces the whole
// stack by the settings; a refused one shakes the row and shows "Senha inválida". Left idle for the
// countdown, the screen goes back to the start route.
class AutenticacaoPage : public QWidget {
    Q_OBJECT

public:
    AutenticacaoPage(std::shared_ptr<AutenticacaoController> controller, QPointer<Router> router,
                     QWidget *parent = nullptr);
    ~AutenticacaoPage() override;

    const std::shared_ptr<AutenticacaoController> &controller() const { return m_controller; }
    QList<CaixaDigito *> caixas() const { return m_caixas; }
    QLabel *rotuloErro() const { return m_rotuloErro; }
    BarraContagem *barraContagem() const { return m_barraContagem; }
    // The keypad key with that text ("0" to "9"), or the erase key for "apagar".
    QPushButton *tecla(const QString &nome) const;
    // How far the digit row is moved sideways right now (0 at rest).
    qreal deslocamentoTremor() const;
    bool tremendo() const;

    static constexpr int duracaoTremorMs = 500;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void digitar(QChar digito);
    void apagar();
    void atualizarCaixas();
    void posicionarLinha(qreal deslocamento);
    void tremer();
    QCoro::Task<> verificar();
    QCoro::Task<> sair();

    std::shared_ptr<AutenticacaoController> m_controller;
    QPointer<Router> m_router;
    QList<CaixaDigito *> m_caixas;
    QWidget *m_areaDigitos;
    QWidget *m_linhaDigitos;
    QLabel *m_rotuloErro;
    BarraContagem *m_barraContagem;
    QVariantAnimation *m_contagem;
    QVariantAnimation *m_tremor;
    QList<QPushButton *> m_teclas;
    bool m_iniciada = false;
    // The check and the way out end with the page.
    CoroutineScope m_escopo;
};
