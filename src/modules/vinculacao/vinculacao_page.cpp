/*
 * Builds the pairing screen and keeps it in step with its controller. The constructor lays out
 * both steps, connects the controller's signals to small update methods and calls those once for
 * the starting state. A click or Enter launches the coroutine that validates the field and asks
 * the controller for a code; step, loading state and code then come back as signals. Failures of
 * that request, of a renewal and a refusal all meet in one method, which tells the module and
 * returns to step 1. The coroutine runs in the page's scope, which the destructor cancels before
 * disposing of the controller.
 */
#include "vinculacao/vinculacao_page.h"

#include "theme/theme.h"
#include "utils/app_exception.h"
#include "utils/input_formatters.h"
#include "utils/validators.h"
#include "widgets/line_edit_formatter.h"
#include "widgets/qr_code_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The arrow and the spinner of "Vincular", in points.
constexpr int ladoIcone = 20;

QFont fonte(int pontos, QFont::Weight peso = QFont::Normal) {
    QFont f;
    f.setPointSize(pontos);
    f.setWeight(peso);
    return f;
}

// The double right arrow of "Vincular", drawn for the size asked.
QIcon setaDupla(const QColor &cor) {
    // Drawn at 48 pixels and shown at the button's icon size of 20, so it is scaled down rather
    // than up.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen caneta(cor, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(caneta);
    // Each x starts one chevron 12 wide: the first spans 10 to 22, the second 24 to 36, both from
    // 12 to 36 in height, so their tips lie on the middle line, 24.
    for (const int x : {10, 24}) {
        p.drawPolyline(QPolygonF({QPointF(x, 12), QPointF(x + 12, 24), QPointF(x, 36)}));
    }
    return QIcon(pixmap);
}

// The background image in white: its shapes keep their alpha, their colour becomes white.
QImage ladrilhoBranco(const QString &caminho) {
    QSvgRenderer renderer(caminho);
    // An unreadable SVG gives a null image, which paintEvent tests for: the page then shows its
    // plain colour without tiles.
    if (!renderer.isValid()) {
        return {};
    }
    QImage imagem(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    renderer.render(&p);
    // SourceIn multiplies the white fill by the alpha already in the image, so it has to follow
    // the render. On the still transparent image the fill would leave nothing.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(imagem.rect(), Theme::superficie);
    return imagem;
}

// One turn of the small spinner that takes the arrow's place: a white arc.
QIcon giroBranco(int angulo) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The arc's rectangle is inset by the whole pen width, which leaves room for the half of the
    // stroke (3) that falls outside the curve. The arc covers 270 degrees and leaves a quarter
    // open; an angle of 90 starts it at -1440 sixteenths, the six o'clock position.
    const int traco = 6;
    p.setPen(QPen(Theme::sobrePrimaria, traco, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in 1/16 degree, counter-clockwise; turn clockwise.
    p.drawArc(QRectF(traco, traco, 48 - 2 * traco, 48 - 2 * traco), -angulo * 16, 270 * 16);
    return QIcon(pixmap);
}

} // namespace

VinculacaoPage::VinculacaoPage(std::shared_ptr<VinculacaoController> controller, QString titulo,
                               QString logo, QString fundo, OnVinculacao onVinculacao,
                               OnError onError, AplicativoVinculadoEnum aplicativo, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_onVinculacao(std::move(onVinculacao))
    , m_onError(std::move(onError))
    , m_aplicativo(aplicativo)
    , m_ladrilho(ladrilhoBranco(fundo)) {
    // Throwing here means the destructor does not run, so its unchecked use of m_controller cannot
    // meet a null pointer.
    if (!m_controller) {
        throw AppException(QStringLiteral("VinculacaoPage sem controller."));
    }
    setObjectName(QStringLiteral("vinculacaoPage"));
    // The page itself can hold the keyboard, so Enter still reaches keyPressEvent when the field
    // does not have the focus.
    setFocusPolicy(Qt::StrongFocus);

    // The card: white at 80 %, scrollable, its column centred.
    auto *cartao = new QWidget;
    cartao->setObjectName(QStringLiteral("cartaoVinculacao"));
    cartao->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the translucent white to the card. A rule without it would reach the
    // child widgets too, and the layers would add up.
    cartao->setStyleSheet(
        QStringLiteral("#cartaoVinculacao { background: %1; }").arg(Theme::css(Theme::veuCartao)));
    auto *rolagem = new QScrollArea;
    // The content grows with the viewport, which gives the stretches above and below the column
    // space to centre it; when the window is too short, it scrolls instead.
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    // The card's white shows through the scrolling area.
    rolagem->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rolagem->viewport()->setAutoFillBackground(false);
    auto *conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudoVinculacao"));
    conteudo->setAttribute(Qt::WA_StyledBackground);
    conteudo->setStyleSheet(QStringLiteral("#conteudoVinculacao { background: transparent; }"));
    rolagem->setWidget(conteudo);
    auto *colunaCartao = new QVBoxLayout(cartao);
    colunaCartao->setContentsMargins(32, 40, 32, 40);
    colunaCartao->addWidget(rolagem);

    auto *coluna = new QVBoxLayout(conteudo);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->addStretch(1);

    auto *imagemLogo = new QLabel;
    imagemLogo->setObjectName(QStringLiteral("logo"));
    QSvgRenderer renderer(logo);
    if (renderer.isValid()) {
        // The width limit is far too large to matter, so the height decides: a 300 x 60 logo
        // becomes 600 x 120.
        const QSize tamanho = renderer.defaultSize().scaled(10000, 120, Qt::KeepAspectRatio);
        // The pixmap is sized in device pixels to stay sharp: at a ratio of 2, a 600 x 120 logo
        // gets 1200 x 240. The ratio is set before the painter opens, so the render below still
        // uses logical coordinates.
        QPixmap pixmap(tamanho * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(tamanho)));
        imagemLogo->setPixmap(pixmap);
    }
    coluna->addWidget(imagemLogo, 0, Qt::AlignHCenter);

    auto *rotuloTitulo = new QLabel(titulo);
    rotuloTitulo->setObjectName(QStringLiteral("titulo"));
    rotuloTitulo->setFont(fonte(30));
    rotuloTitulo->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::texto.name()));
    rotuloTitulo->setAlignment(Qt::AlignCenter);
    coluna->addWidget(rotuloTitulo, 0, Qt::AlignHCenter);
    coluna->addSpacing(16);

    m_etapas = new QStackedWidget;
    coluna->addWidget(m_etapas, 0, Qt::AlignHCenter);
    coluna->addStretch(1);

    // Step 1: the CPF/CNPJ.
    m_etapa1 = new QWidget;
    m_etapa1->setObjectName(QStringLiteral("etapa1"));
    m_etapa1->setFixedWidth(350);
    auto *form = new QVBoxLayout(m_etapa1);
    form->setContentsMargins(0, 0, 0, 0);
    auto *instrucao = new QLabel(QStringLiteral("Insira os dados para vincular o aplicativo."));
    instrucao->setObjectName(QStringLiteral("instrucao"));
    instrucao->setFont(fonte(16));
    instrucao->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::texto.name()));
    instrucao->setWordWrap(true);
    form->addWidget(instrucao);
    m_campo = new QLineEdit;
    m_campo->setObjectName(QStringLiteral("campoCpfCnpj"));
    m_campo->setPlaceholderText(QStringLiteral("Digite o CPF ou CNPJ"));
    // A hint to input methods such as on-screen keyboards; it does not filter what a physical
    // keyboard types.
    m_campo->setInputMethodHints(Qt::ImhDigitsOnly);
    m_campo->setFont(fonte(16));
    LineEditFormatter::anexar(m_campo, InputMasked::cnpjCpf());
    form->addWidget(m_campo);
    m_erroCampo = new QLabel;
    m_erroCampo->setObjectName(QStringLiteral("erroCampo"));
    m_erroCampo->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::erroVivo.name()));
    m_erroCampo->hide();
    form->addWidget(m_erroCampo);
    auto *linhaBotao = new QHBoxLayout;
    linhaBotao->addStretch(1);
    m_botao = new QPushButton(QStringLiteral("Vincular"));
    m_botao->setObjectName(QStringLiteral("botaoVincular"));
    m_botao->setIcon(setaDupla(Theme::sobrePrimaria));
    // Puts the icon after the text, so that the arrow follows the word.
    m_botao->setLayoutDirection(Qt::RightToLeft);
    // A click leaves the keyboard with the field.
    m_botao->setFocusPolicy(Qt::NoFocus);
    m_botao->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; "
                                          "border: none; border-radius: 4px; padding: 8px 16px; "
                                          "font-weight: 600; }")
                               .arg(Theme::primaria.name(), Theme::sobrePrimaria.name()));
    m_botao->setIconSize(QSize(ladoIcone, ladoIcone));
    // While connecting, the arrow's place holds a white spinner: the button keeps its text and
    // its look.
    m_giro = new QTimer(this);
    // At 6 degrees a tick, a turn takes 60 ticks, about 960 ms. The modulo keeps the angle between
    // 0 and 354.
    m_giro->setInterval(16);
    connect(m_giro, &QTimer::timeout, this, [this] {
        m_anguloGiro = (m_anguloGiro + 6) % 360;
        m_botao->setIcon(giroBranco(m_anguloGiro));
    });
    linhaBotao->addWidget(m_botao);
    form->addLayout(linhaBotao);
    // The button stays enabled while connecting; vincular itself turns away the extra clicks.
    connect(m_botao, &QPushButton::clicked, this, [this] { m_escopo.launch(vincular()); });
    m_etapas->addWidget(m_etapa1);

    // Step 2: the QR image beside the code and its countdown.
    m_etapa2 = new QWidget;
    m_etapa2->setObjectName(QStringLiteral("etapa2"));
    auto *linhaCodigo = new QHBoxLayout(m_etapa2);
    linhaCodigo->setContentsMargins(0, 0, 0, 0);
    linhaCodigo->setSpacing(32);
    m_qr = new QrCodeWidget;
    linhaCodigo->addWidget(m_qr, 0, Qt::AlignVCenter);
    auto *colunaCodigo = new QVBoxLayout;
    auto *rotuloCodigo = new QLabel(QStringLiteral("Código de vinculação"));
    rotuloCodigo->setObjectName(QStringLiteral("tituloCodigo"));
    rotuloCodigo->setFont(fonte(18, QFont::Medium));
    rotuloCodigo->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::texto.name()));
    colunaCodigo->addWidget(rotuloCodigo, 0, Qt::AlignHCenter);
    m_codigo = new QLabel;
    m_codigo->setObjectName(QStringLiteral("codigo"));
    m_codigo->setFont(fonte(60, QFont::Bold));
    m_codigo->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::texto.name()));
    m_codigo->setAlignment(Qt::AlignCenter);
    m_codigo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colunaCodigo->addWidget(m_codigo, 0, Qt::AlignHCenter);
    m_barra = new BarraContagem(QSize(180, 10), 8);
    colunaCodigo->addWidget(m_barra, 0, Qt::AlignHCenter);
    linhaCodigo->addLayout(colunaCodigo);
    m_etapas->addWidget(m_etapa2);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(cartao);

    // The receivers are the page and its bar, so Qt drops these connections with them even if
    // another owner keeps the controller alive.
    VinculacaoController *c = m_controller.get();
    connect(c, &VinculacaoController::etapaChanged, this, &VinculacaoPage::atualizarEtapa);
    connect(c, &VinculacaoController::loadingChanged, this, &VinculacaoPage::atualizarCarregando);
    connect(c, &VinculacaoController::codigoChanged, this, &VinculacaoPage::atualizarCodigo);
    connect(c, &VinculacaoController::contagemIniciada, m_barra, &BarraContagem::iniciar);
    // These two signals carry only text. Wrapping it in an exception lets them share falhar with
    // the coroutine's failures, and the type still tells m_onError a refusal from a failed
    // renewal.
    connect(c, &VinculacaoController::falhaRenovacao, this, [this](const QString &mensagem) {
        falhar(std::make_exception_ptr(AppException(mensagem)));
    });
    connect(c, &VinculacaoController::vinculacaoRecusada, this, [this](const QString &mensagem) {
        falhar(std::make_exception_ptr(VinculacaoRecusadaException(mensagem)));
    });
    // Changes made before the connections above were not heard, so the current state is read once.
    // This needs the widgets of both steps to exist.
    atualizarEtapa();
    atualizarCarregando();
    atualizarCodigo();
}

VinculacaoPage::~VinculacaoPage() {
    // Cancelled first, so that pending work is stopped before its controller is disposed of and
    // the widgets go.
    m_escopo.cancel();
    m_controller->dispose();
}

void VinculacaoPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_controller->etapa() == 1) {
        m_campo->setFocus(Qt::OtherFocusReason);
    }
}

void VinculacaoPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Theme::primaria);
    if (m_ladrilho.isNull()) {
        return;
    }
    // Four columns of tiles, each scaled to cover its square, white at 20 %.
    const qreal lado = width() / 4.0;
    // At 800 x 500 the tiles are 200 wide and the rows start at 0, 200 and 400; the last one is
    // cut by the page's edge.
    p.setOpacity(0.2);
    for (qreal y = 0; y < height(); y += lado) {
        for (int coluna = 0; coluna < 4; ++coluna) {
            p.drawImage(QRectF(coluna * lado, y, lado, lado), m_ladrilho);
        }
    }
}

void VinculacaoPage::keyPressEvent(QKeyEvent *event) {
    // Both Enter keys count, and a line edit passes them up to its parent, so this also serves
    // typing in the field. Auto-repeat is left out so that holding the key submits once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        event->accept();
        if (m_controller->etapa() == 1) {
            m_escopo.launch(vincular());
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VinculacaoPage::validar() {
    static const InputValidator validador({std::make_shared<CnpjCpfValidator>()}, true);
    const std::optional<QString> erro = validador.validate(m_campo->text());
    m_erroCampo->setText(erro.value_or(QString()));
    m_erroCampo->setVisible(erro.has_value());
    return !erro;
}

QCoro::Task<> VinculacaoPage::vincular() {
    // The order matters: validar changes the error label, so it runs last, when a request could
    // really start.
    if (m_vinculando || m_controller->loading() || m_controller->etapa() != 1 || !validar()) {
        co_return;
    }
    m_controller->setCpfCnpj(m_campo->text());
    // The controller's own value decides, not the field's text: if it kept nothing, there is
    // nothing to ask for.
    if (m_controller->cpfCnpj().isEmpty()) {
        co_return;
    }
    // Set before the first suspension, so a second click or Enter is turned away even while the
    // controller does not yet report loading.
    m_vinculando = true;
    // The coroutine's own reference keeps the controller alive for as long as the request runs,
    // whatever happens to the page's member.
    const std::shared_ptr<VinculacaoController> controller = m_controller;
    const Resultado<void> gerado =
        co_await m_escopo.capturar(controller->gerarCodigo(m_onVinculacao));
    m_vinculando = false;
    if (!gerado) {
        falhar(gerado.erro());
    }
}

// The module is told while the step is still the old one, with an empty trace; step 1 comes
// afterwards. The field's text is not touched, so the user can try again at once.
void VinculacaoPage::falhar(std::exception_ptr erro) {
    m_barra->parar();
    if (m_onError) {
        m_onError(this, erro, QString());
    }
    m_controller->setEtapa(1);
}

void VinculacaoPage::atualizarEtapa() {
    const bool primeira = m_controller->etapa() == 1;
    m_etapas->setCurrentWidget(primeira ? m_etapa1 : m_etapa2);
    if (primeira) {
        m_barra->parar();
        m_campo->setFocus(Qt::OtherFocusReason);
    } else {
        // The page keeps the keyboard: Enter does nothing here.
        setFocus(Qt::OtherFocusReason);
    }
}

void VinculacaoPage::atualizarCarregando() {
    const bool carregando = m_controller->loading();
    m_campo->setEnabled(!carregando);
    if (carregando) {
        // Each connection starts from the same angle, and the first frame is set here instead of
        // waiting for the timer's first tick.
        m_anguloGiro = 0;
        m_botao->setIcon(giroBranco(m_anguloGiro));
        m_giro->start();
    } else {
        // Left running, the timer would put the spinner back over the arrow at its next tick.
        m_giro->stop();
        m_botao->setIcon(setaDupla(Theme::sobrePrimaria));
        // Disabled while connecting, the field lost the keyboard: it gets it back.
        if (m_controller->etapa() == 1 && isVisible()) {
            m_campo->setFocus(Qt::OtherFocusReason);
        }
    }
}

void VinculacaoPage::atualizarCodigo() {
    // The label and the QR image take the same text, so reading or scanning gives the same code.
    m_codigo->setText(m_controller->codigo());
    m_qr->definirTexto(m_controller->codigo());
}
