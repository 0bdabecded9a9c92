#pragma once

#include "core/router.h"
#include "hub/hub_atendimento.h"
#include "pesagem/pesagem_controller.h"
#include "utils/coroutine_scope.h"
#include "widgets/texto_grande.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QMetaObject>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The white gear at the top right of the weighing screen, drawn here (no icon file).
class BotaoConfiguracoes : public QAbstractButton {
    Q_OBJECT

public:
    explicit BotaoConfiguracoes(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The outline, built again only when the size changes: the page repaints it with itself.
    QPainterPath m_forma;
    QSize m_tamanhoForma;
};

// The screen the customer sees all day: weight, value to pay, tare and price per kg on a white
// panel, over a background in the colour of the controller's status, and a large status bar.
// It only draws the controller's observable state and forwards keys; the controller does the
// work. Made to be read from across the room, so every size follows the widget's size.
class PesagemPage : public QWidget, public IPaginaRota {
    Q_OBJECT
    // The painted texts, for whoever reads the screen without its pixels (the screen probe).
    Q_PROPERTY(QString textoPeso READ textoPeso)
    Q_PROPERTY(QString textoValor READ textoValor)
    Q_PROPERTY(QString textoTara READ textoTara)
    Q_PROPERTY(QString textoPrecoKg READ textoPrecoKg)
    Q_PROPERTY(bool buffetLivre READ buffetLivre)
    Q_PROPERTY(QString textoStatus READ textoStatus)

public:
    static constexpr int alturaBarraStatus = 250;

    // What the screen shows, as texts (the drawing and the tests read the same thing).
    struct Conteudo {
        QString peso;
        QString valor;
        QString tara;
        QString precoKg;
        bool livre = false;
        // Only when `livre`.
        QString precoLivre;
        QString status;
    };

    // The controller is the weighing module's single instance; the hub factory answers the
    // server check of the settings button.
    PesagemPage(std::shared_ptr<PesagemController> controller,
                std::shared_ptr<FabricaHubAtendimento> fabricaHub, QWidget *parent = nullptr);
    ~PesagemPage() override;

    const std::shared_ptr<PesagemController> &controller() const { return m_controller; }
    QAbstractButton *botaoConfiguracoes() const { return m_botaoConfiguracoes; }
    // Shown while a stored sale's ticket did not print: its text and the button (key F5) that
    // prints it again.
    QWidget *avisoReimpressao() const { return m_avisoReimpressao; }
    // The sales nobody could confirm (PesagemController::avisoVenda), under the reprint offer.
    QLabel *avisoVenda() const { return m_avisoVenda; }
    QAbstractButton *botaoReimprimir() const { return m_botaoReimprimir; }
    static constexpr Qt::Key teclaReimprimir = Qt::Key_F5;

    // Opens the password page and completes when that route is closed; the weighing module's
    // route fills it. Empty, the settings button only checks the server and resumes.
    std::function<QCoro::Task<>()> abrirAutenticacao;

    Conteudo conteudo() const;
    // The large texts kept between paints, for whoever measures what a paint costs.
    const CacheTextoGrande &textosStatus() const { return m_textosStatus; }
    const CacheTextoGrande &textosFiguras() const { return m_textosFiguras; }
    QString textoPeso() const { return conteudo().peso; }
    QString textoValor() const { return conteudo().valor; }
    QString textoTara() const { return conteudo().tara; }
    QString textoPrecoKg() const { return conteudo().precoKg; }
    bool buffetLivre() const { return conteudo().livre; }
    // The status bar's line: the loading step, else the error, else the status (the last two
    // with zero-width spaces, so an ellipsis may cut inside a word), in upper case but the
    // status's own text.
    QString textoStatus() const;
    // Background of the screen and its status bar, and colour of the figures: red while there
    // is an error, otherwise the status's colours.
    QColor corStatus() const { return corStatus(m_controller->status(), m_controller->hasError()); }
    QColor corTexto() const { return corTexto(m_controller->status(), m_controller->hasError()); }
    static QColor corStatus(EnumStatusPesagem status, bool comErro);
    static QColor corTexto(EnumStatusPesagem status, bool comErro);
    // The error as the screen shows it: without any "Exception: ", in upper case.
    static QString textoDoErro(const QString &mensagem);

    // The settings button: pause, server check, password page, resume; a failure goes to the
    // error dialog.
    QCoro::Task<> abrirConfiguracoes();
    // Devices with a local server only: the server must answer, or its address be corrected.
    QCoro::Task<> testarConexaoServidor();

    static inline const QString mensagemErroConexao =
        QStringLiteral("Erro ao conectar ao servidor.\nVerifique se o IP e Porta estão corretos, e "
                       "se o servidor está online e tente novamente.");

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The password page after the server check (the settings button's work).
    QCoro::Task<> verificarServidorEAbrirAutenticacao();
    void religarPesagem();
    void religarProdutos();
    void posicionarBotao();
    void atualizarReimpressao();
    void desenharColuna(QPainter &p, const QRectF &coluna, const QString &rotulo,
                        const QString &figura, const QString &livre, const QString &prefixoLinha,
                        const QString &valorLinha, int pxGrande, int pxPequeno);
    void desenharBarraStatus(QPainter &p, const QRectF &barra);
    // The large and small text sizes for the panel and the texts that reserve their room.
    std::pair<int, int> tamanhosTexto(const QRectF &painel, const Conteudo &c);

    std::shared_ptr<PesagemController> m_controller;
    BotaoConfiguracoes *m_botaoConfiguracoes;
    QWidget *m_avisoReimpressao;
    QLabel *m_textoReimpressao;
    QLabel *m_avisoVenda = nullptr;
    QAbstractButton *m_botaoReimprimir;
    QList<QMetaObject::Connection> m_conexoesPesagem;
    QList<QMetaObject::Connection> m_conexoesProdutos;
    std::shared_ptr<FabricaHubAtendimento> m_fabricaHub;
    bool m_carregado = false;
    bool m_configurando = false;
    // The figures and the status line, far above the sizes Qt keeps glyphs for, are filled once.
    // Apart, because every reading of a plate is a new figure: in one cache they pushed out the
    // status lines, which then were filled again at each step of every sale.
    CacheTextoGrande m_textosStatus;
    CacheTextoGrande m_textosFiguras;
    // The last sizes worked out and what they came from: measuring the texts takes longer than
    // drawing them, and they rarely change.
    struct Tamanhos {
        QSizeF painel;
        QStringList textos;
        std::pair<int, int> px;
    };
    std::optional<Tamanhos> m_tamanhos;
    // The page's own tasks (load, settings button): they end with the page.
    CoroutineScope m_escopo;
};
