#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// A modal dialog drawn over the whole main window: a dimmed barrier with a white rounded card in
// the middle. A click on the barrier counts as a tap outside the card.
//
// The barrier is the window beneath, dimmed, painted by the dialog itself: a translucent window
// needs a compositor, and a kiosk runs none (the barrier would be solid black there). The
// picture follows the window beneath while the dialog is open.
class DialogoModal : public QDialog {
    Q_OBJECT

public:
    explicit DialogoModal(QWidget *parent);

    QFrame *cartao() const { return m_cartao; }
    // Column of the card, above the button row.
    QVBoxLayout *conteudo() const { return m_conteudo; }

    // Title of an alert ("Atenção"); none by default.
    QLabel *definirTitulo(const QString &titulo);
    // A text button at the end of the button row.
    QPushButton *adicionarBotaoTexto(const QString &texto);
    // Every button of the card at least as wide as its label, so a row of long labels cuts none.
    void manterRotulosInteiros();

    // Whether a tap outside the card closes the dialog (as a rejection).
    void setFecharAoTocarFora(bool fechar) { m_fecharAoTocarFora = fechar; }
    // Whether Escape, the window's close and a tap outside may close the dialog. done() always
    // closes it: that is how the dialog's own buttons and owners end it.
    void setPodeFechar(bool pode) { m_podeFechar = pode; }
    bool podeFechar() const { return m_podeFechar; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cobrirJanela();
    // The window this dialog stands on: a dialog opened earlier over the same window, or the
    // window itself.
    QWidget *janelaAbaixo() const;
    void observarJanelaAbaixo();
    void atualizarFundo();

    QPointer<QWidget> m_janela;
    QFrame *m_cartao;
    QVBoxLayout *m_conteudo;
    QHBoxLayout *m_botoes;
    bool m_fecharAoTocarFora = true;
    bool m_podeFechar = true;
    QPointer<QWidget> m_observada;
    QPixmap m_fundo;
    QTimer *m_atualizacaoFundo;
};

// Opens `dialogo` modally and completes with its result when it closes. A dialog destroyed while
// open (its window went away) completes with QDialog::Rejected. The caller keeps ownership.
QCoro::Task<int> exibirEAguardar(DialogoModal *dialogo);
// A message dialog's end: `botao` closes `dialogo`, which is opened, awaited and deleted.
QCoro::Task<> exibirComBotao(QPointer<DialogoModal> dialogo, QString botao);
