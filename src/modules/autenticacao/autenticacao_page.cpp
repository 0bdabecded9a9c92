/*
 * Draws the password screen and turns keypad clicks and key presses into digits for the
 * controller. Both inputs meet in digitar, which launches verificar once the controller reports a
 * complete password; the controller's signals come back through atualizarCaixas, which refreshes
 * the boxes and the error line. A failed check shakes the row and empties it, while an accepted
 * one stops the countdown and opens the settings. The countdown starts when the page first shows
 * and, if it runs out, sair navigates to "/". Both coroutines run in the page's scope, which the
 * destructor cancels.
 */
#include "autenticacao/autenticacao_page.h"

#include "configuracao/configuracao_page.h"
#include "dialogs/loading_dialog.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "widgets/center_box.h"
#include "widgets/icones.h"
#include "widgets/logo_widget.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <cmath>

namespace {

constexpr int ladoCaixa = 50;
constexpr int espacoCaixa = 4;
// Room on each side of the row for the shake (10 points at most).
constexpr int folgaTremor = 12;

} // namespace

CaixaDigito::CaixaDigito(QWidget *parent)
    : QWidget(parent)
    , m_indicador(new IndicadorProgresso(this)) {
    setObjectName(QStringLiteral("caixaDigito"));
    setFixedSize(ladoCaixa, ladoCaixa);
    m_indicador->setFixedSize(20, 20);
    // Centred by hand, as the box has no layout: (50 - 20) / 2 = 15 from the left and the top.
    m_indicador->move((ladoCaixa - 20) / 2, (ladoCaixa - 20) / 2);
    m_indicador->setVisible(false);
}

void CaixaDigito::definir(bool preenchida, bool erro, bool validando) {
    m_preenchida = preenchida;
    m_erro = erro;
    m_indicador->setVisible(validando);
    update();
}

void CaixaDigito::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_erro ? Theme::erro : Theme::primaria, 1.5));
    p.setBrush(Theme::superficie);
    // The inset is half the 1.5 pen, so the outline stays whole inside the widget: the path runs
    // from 0.75 to 49.25 and its stroke covers 0 to 50.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    // The spinner takes the asterisk's place during a check, so the two are not drawn over each
    // other.
    if (m_preenchida && !m_indicador->isVisible()) {
        p.setFont(Theme::fontePx(46, QFont::Bold));
        p.setPen(Theme::secundaria);
        // The asterisk sits high in its line: centre its ink, not its line.
        const QRectF tinta = QFontMetricsF(p.font()).tightBoundingRect(QStringLiteral("*"));
        // drawText takes the start of the baseline, and the ink rectangle is measured from that
        // same point. Ink centred 30 above the baseline, for example, gives a baseline at 25 + 30
        // = 55, below the box's edge, with the asterisk itself in the middle.
        const QPointF base(width() / 2.0 - tinta.center().x(), height() / 2.0 - tinta.center().y());
        p.drawText(base, QStringLiteral("*"));
    }
}

AutenticacaoPage::AutenticacaoPage(std::shared_ptr<AutenticacaoController> controller,
                                   QPointer<Router> router, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_router(std::move(router))
    , m_contagem(new QVariantAnimation(this))
    , m_tremor(new QVariantAnimation(this)) {
    if (!m_controller) {
        throw AppException(QStringLiteral("AutenticacaoPage sem controller."));
    }
    setObjectName(QStringLiteral("autenticacaoPage"));
    setFocusPolicy(Qt::StrongFocus);

    auto *coluna = new QWidget;
    auto *layout = new QVBoxLayout(coluna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *logo = new LogoWidget(coluna);
    logo->setFixedHeight(90);
    layout->addWidget(logo);
    layout->addSpacing(16);

    // The row lives in an area of its own, so the shake moves it without moving the layout.
    const int larguraLinha = 4 * (ladoCaixa + 2 * espacoCaixa);
    m_areaDigitos = new QWidget(coluna);
    m_areaDigitos->setObjectName(QStringLiteral("areaDigitos"));
    // Four boxes of 50 with 4 on each side make a row of 232; with 12 of slack at both ends the
    // area is 256 wide and 58 high. The slack must stay above the swing of 10, or the area would
    // clip the outer boxes.
    m_areaDigitos->setFixedSize(larguraLinha + 2 * folgaTremor, ladoCaixa + 2 * espacoCaixa);
    m_linhaDigitos = new QWidget(m_areaDigitos);
    m_linhaDigitos->setObjectName(QStringLiteral("linhaDigitos"));
    auto *linha = new QHBoxLayout(m_linhaDigitos);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    for (int i = 0; i < AutenticacaoController::tamanhoSenha; ++i) {
        auto *caixa = new CaixaDigito(m_linhaDigitos);
        linha->addSpacing(espacoCaixa);
        linha->addWidget(caixa);
        linha->addSpacing(espacoCaixa);
        m_caixas << caixa;
    }
    // The area has no layout, so the row's size is set here and its position by posicionarLinha.
    m_linhaDigitos->setFixedSize(larguraLinha, ladoCaixa + 2 * espacoCaixa);
    posicionarLinha(0);
    layout->addWidget(m_areaDigitos, 0, Qt::AlignHCenter);

    m_rotuloErro = new QLabel(coluna);
    m_rotuloErro->setObjectName(QStringLiteral("mensagemErro"));
    m_rotuloErro->setAlignment(Qt::AlignCenter);
    m_rotuloErro->setFont(Theme::fontePx(16));
    m_rotuloErro->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::erro.name()));
    // An empty message still takes this height, so what lies below moves little when a text
    // appears.
    m_rotuloErro->setMinimumHeight(18);
    layout->addWidget(m_rotuloErro);
    layout->addSpacing(12);

    m_barraContagem = new BarraContagem(QSize(300, 10), 5, coluna);
    layout->addWidget(m_barraContagem, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto *instrucao = new QLabel(QStringLiteral("Digite a senha de acesso:"), coluna);
    instrucao->setObjectName(QStringLiteral("instrucao"));
    instrucao->setAlignment(Qt::AlignCenter);
    instrucao->setFont(Theme::fontePx(28));
    layout->addWidget(instrucao);
    layout->addSpacing(8);

    auto *teclado = new QWidget(coluna);
    teclado->setObjectName(QStringLiteral("teclado"));
    teclado->setFixedWidth(300);
    auto *grade = new QGridLayout(teclado);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setSpacing(0);
    const QString estilo =
        QStringLiteral(
            "QPushButton { background: transparent; color: %1; border: none; border-radius: 8px; "
            "padding: 0; font-weight: normal; font-size: 50px; }"
            "QPushButton:pressed { background-color: %2; }")
            .arg(Theme::texto.name(), Theme::css(Theme::teclaPressionada));
    const auto novaTecla = [&](const QString &texto, const QString &nome) {
        auto *tecla = new QPushButton(texto, teclado);
        tecla->setObjectName(QStringLiteral("tecla_") + nome);
        // A click must leave the keyboard focus on the page, whose keyPressEvent takes typed
        // digits.
        tecla->setFocusPolicy(Qt::NoFocus);
        tecla->setStyleSheet(estilo);
        tecla->setFont(Theme::fontePx(50));
        tecla->setFixedHeight(72);
        tecla->setCursor(Qt::PointingHandCursor);
        m_teclas << tecla;
        return tecla;
    };
    for (int n = 1; n <= 10; ++n) {
        // Ten comes last and stands for 0. Key 5 lands in row (5 - 1) / 3 = 1, column (5 - 1) % 3
        // = 1; key 0 in row 3, column 1.
        const int digito = n % 10;
        const QString texto = QString::number(digito);
        QPushButton *tecla = novaTecla(texto, texto);
        connect(tecla, &QPushButton::clicked, this,
                [this, digito] { digitar(QChar(QLatin1Char(char('0' + digito)))); });
        // 1 to 9 in three rows, then 0 in the middle of the last one.
        grade->addWidget(tecla, n <= 9 ? (n - 1) / 3 : 3, n <= 9 ? (n - 1) % 3 : 1);
    }
    QPushButton *apagarTecla = novaTecla(QString(), QStringLiteral("apagar"));
    apagarTecla->setIcon(Icones::apagar(Theme::texto));
    apagarTecla->setIconSize(QSize(24, 24));
    // The key shows only an icon, so assistive tools need a name for it.
    apagarTecla->setAccessibleName(QStringLiteral("Apagar"));
    connect(apagarTecla, &QPushButton::clicked, this, [this] { apagar(); });
    grade->addWidget(apagarTecla, 3, 2);
    layout->addWidget(teclado, 0, Qt::AlignHCenter);

    auto *box = new CenterBox(coluna, CenterBox::Config{QString(), 800, BoxBehavior::cardDinamico,
                                                        QMargins(16, 16, 16, 16),
                                                        QMargins(24, 24, 24, 24), true});
    auto *pagina = new QVBoxLayout(this);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->addWidget(box);

    // One refresh serves the three signals because it reads the controller's whole state, whatever
    // the order they arrive in.
    const auto redesenhar = [this] { atualizarCaixas(); };
    connect(m_controller.get(), &AutenticacaoController::senhaChanged, this, redesenhar);
    connect(m_controller.get(), &AutenticacaoController::validandoSenhaChanged, this, redesenhar);
    connect(m_controller.get(), &AutenticacaoController::mensagemErroChanged, this, redesenhar);
    // The controller may already carry a lockout text, set in its constructor before these
    // connections existed, so the first drawing cannot wait for a signal.
    atualizarCaixas();

    // Three swings of 10 points, back to rest at the end.
    m_tremor->setStartValue(0.0);
    m_tremor->setEndValue(1.0);
    m_tremor->setDuration(duracaoTremorMs);
    // The sine goes through three full periods as t runs from 0 to 1: at t = 1/12 the row is 10 to
    // the right, at t = 1/4 it is 10 to the left.
    connect(m_tremor, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &t) { posicionarLinha(10 * std::sin(6 * M_PI * t.toReal())); });
    connect(m_tremor, &QVariantAnimation::finished, this, [this] { posicionarLinha(0); });

    m_contagem->setStartValue(1.0);
    m_contagem->setEndValue(0.0);
    m_contagem->setDuration(static_cast<int>(m_controller->tempos().contagem.count()));
    connect(m_contagem, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_barraContagem->setFracao(v.toReal()); });
    // Qt emits finished when the animation reaches its end, not when stop() is called, so the stop
    // in verificar does not launch sair.
    connect(m_contagem, &QVariantAnimation::finished, this, [this] { m_escopo.launch(sair()); });
}

AutenticacaoPage::~AutenticacaoPage() {
    m_escopo.cancel();
}

// Takes the name without its prefix: "5" finds the digit key and "apagar" the erase key. An
// unknown name gives null.
QPushButton *AutenticacaoPage::tecla(const QString &nome) const {
    for (QPushButton *t : m_teclas) {
        if (t->objectName() == QStringLiteral("tecla_") + nome) {
            return t;
        }
    }
    return nullptr;
}

// Undoes posicionarLinha: a row at x = 22 is displaced by 22 - 12 = 10. The result is in whole
// pixels, since the move was rounded.
qreal AutenticacaoPage::deslocamentoTremor() const {
    return m_linhaDigitos->x() - folgaTremor;
}

bool AutenticacaoPage::tremendo() const {
    return m_tremor->state() == QAbstractAnimation::Running;
}

void AutenticacaoPage::posicionarLinha(qreal deslocamento) {
    m_linhaDigitos->move(folgaTremor + qRound(deslocamento), 0);
}

void AutenticacaoPage::atualizarCaixas() {
    const AutenticacaoController &c = *m_controller;
    const bool erro = c.mensagemErro().has_value();
    for (int i = 0; i < m_caixas.size(); ++i) {
        // Boxes fill from the left: with two digits typed, boxes 0 and 1 are filled. The error
        // colour and the spinner go to the whole row at once.
        m_caixas[i]->definir(i < c.senha().size(), erro, c.validandoSenha());
    }
    m_rotuloErro->setText(c.mensagemErro().value_or(QString()));
}

void AutenticacaoPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // The page can be shown more than once; the flag keeps a later show from starting the
    // countdown over.
    if (!m_iniciada) {
        m_iniciada = true;
        m_contagem->start();
    }
}

void AutenticacaoPage::keyPressEvent(QKeyEvent *event) {
    // A key held down would otherwise fill several boxes with one press. The ignored event goes on
    // to the parent.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const QString texto = event->text();
    // Compares the text produced, not the key code, so the number pad and any keyboard layout
    // work; digits of other scripts fall outside the range.
    if (texto.size() == 1 && texto.at(0) >= QLatin1Char('0') && texto.at(0) <= QLatin1Char('9')) {
        digitar(texto.at(0));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        apagar();
        event->accept();
        return;
    }
    // Escape and F11 belong to the window; other characters are not part of a password.
    event->ignore();
}

void AutenticacaoPage::digitar(QChar digito) {
    if (m_controller->digitar(digito)) {
        m_escopo.launch(verificar());
    }
}

void AutenticacaoPage::apagar() {
    m_controller->apagar();
}

void AutenticacaoPage::tremer() {
    // start() does nothing on a running animation, so without the stop a second failure during a
    // shake would not begin a new one.
    m_tremor->stop();
    m_tremor->start();
}

QCoro::Task<> AutenticacaoPage::verificar() {
    // The local copy keeps the controller alive until the check has returned, even if the page
    // lets go of it.
    const std::shared_ptr<AutenticacaoController> controller = m_controller;
    const QString senha = controller->senha();
    // Every failure looks the same: its own text is not shown.
    const Resultado<void> aceita = co_await m_escopo.capturar(controller->validarSenha(senha));
    if (!aceita) {
        tremer();
        controller->setMensagemErro();
        // Emptied after each failure, so the next password starts from the first box; the signal
        // redraws the row.
        controller->setSenha(QString());
        co_return;
    }
    // Stopped before navigating, or the countdown could run out while the settings open and send
    // the program to "/".
    m_contagem->stop();
    if (m_router) {
        // The whole stack goes: the weighing screen beneath closes with its scale port, so the
        // settings' communication test is the port's only user, and there is nothing to go
        // back to without saving.
        co_await m_escopo.guard(
            m_router->navegar(QStringLiteral("/configuracoes/"), AberturaConfiguracoes{true}));
    }
}

QCoro::Task<> AutenticacaoPage::sair() {
    // The router may be gone by the time the countdown ends; there is then nowhere to navigate.
    if (m_router) {
        co_await m_escopo.guard(m_router->navegar(QStringLiteral("/")));
    }
}
