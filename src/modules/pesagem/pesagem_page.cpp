/*
 * Paints the weighing screen by hand and connects it to the controller: changes in the sale, the
 * tare or the status trigger a repaint, and each paint takes a fresh snapshot through conteudo().
 * Signal connections are kept in two lists, one for the current sale and one for its products, and
 * are rewired whenever the controller swaps those objects. Key presses go to the controller.
 * Asynchronous work (load, reprint, settings) is launched in m_escopo. The settings path pauses
 * the reading, checks the server, opens the password page and resumes. Text sizes and drawn texts
 * are cached between paints, and resizing updates the limits of the text caches.
 */
#include "pesagem/pesagem_page.h"

#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "hub/hub_atendimento.h"
#include "marcas/marcas_tempo.h"
#include "servidor_config/servidor_config_dialog.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"
#include "utils/format_utils.h"
#include "utils/text_utils.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The text roles of the design in points, as pixels at 96 dpi: the most any text may grow.
constexpr qreal pxGrandeNominal = 120.0 * 4 / 3;
// 30 pt gives 40 px and the 120 pt above gives 160 px. tamanhosTexto() relies on this ratio of 4
// to derive the large size from the small one.
constexpr qreal pxPequenoNominal = 30.0 * 4 / 3;
constexpr qreal pxStatusNominal = 80.0 * 4 / 3;
// Below this the status line is cut with an ellipsis instead of shrinking further.
constexpr qreal pxStatusMinimo = 28;
// Line height relative to the pixel size (Open Sans has tall ascenders and descenders).
constexpr qreal entrelinha = 1.3;

const QColor &corRisco = Theme::statusCinza;

// Qt accepts only pixel sizes above zero, so a size that rounds down to 0 on a tiny panel becomes
// 1.
QFont fonteTexto(qreal px, bool negrito) {
    QFont f(Theme::familiaFonte());
    f.setPixelSize(std::max(1, qRound(px)));
    f.setWeight(negrito ? QFont::Bold : QFont::Normal);
    return f;
}

// The largest size up to `px` at which every text fits `largura`.
qreal ajustarLargura(qreal px, qreal largura, bool negrito, const QStringList &textos) {
    // Measures once at `px` and scales in proportion, since a text's advance grows about linearly
    // with the font size. With px 160, a width of 500 and a widest text of 640, the result is 160
    // * 500 / 640 = 125. Rounding down keeps the result on the narrow side.
    const QFontMetricsF fm(fonteTexto(px, negrito));
    qreal maior = 0;
    for (const QString &t : textos) {
        maior = std::max(maior, fm.horizontalAdvance(t));
    }
    // The second test also covers an empty list or texts without width, which would otherwise
    // divide by zero below.
    if (maior <= largura || maior <= 0) {
        return px;
    }
    return std::floor(px * largura / maior);
}

QString kg(double valor) {
    return FormatUtils::numberFormat(valor) + QStringLiteral(" Kg");
}

// A free coroutine with parameters by value: the pairing, host and port live in its own frame, so
// the lambda that started it may be gone before the save ends. Only this copy of the pairing
// receives the new address; the caller's stays as it was.
QCoro::Task<> salvarEndereco(std::shared_ptr<PesagemController> controller,
                             VinculacaoEntity vinculacao, QString host, QString porta) {
    vinculacao.host = host;
    vinculacao.porta = porta;
    co_await controller->salvarVinculacao(vinculacao);
}

} // namespace

BotaoConfiguracoes::BotaoConfiguracoes(QWidget *parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("botaoConfiguracoes"));
    setToolTip(QStringLiteral("Configurações"));
    setAccessibleName(QStringLiteral("Configurações"));
    setCursor(Qt::PointingHandCursor);
    // The screen keeps the keyboard for the comanda reader.
    setFocusPolicy(Qt::NoFocus);
}

void BotaoConfiguracoes::paintEvent(QPaintEvent *) {
    // A default QSize is invalid (-1 x -1) and matches no real widget size, so the first paint
    // always builds the shape.
    if (m_tamanhoForma != size()) {
        m_tamanhoForma = size();
        const qreal lado = std::min(width(), height());
        const QPointF centro = QRectF(rect()).center();
        const qreal externo = lado * 0.46;
        const qreal interno = lado * 0.34;
        const int dentes = 8;

        // Eight flat teeth around a ring, with the hole cut out.
        QPainterPath engrenagem;
        // Each tooth takes four points, 11.25 degrees apart: two on the outer radius, then two on
        // the inner. The half-step offset centres the first tooth on 0 degrees: i = 0 and 1 fall
        // at -5.625 and +5.625, i = 2 and 3 at 16.875 and 28.125, and the next tooth starts at
        // 39.375, centred on 45.
        for (int i = 0; i < dentes * 4; ++i) {
            const qreal angulo = (i - 0.5) * M_PI / (dentes * 2);
            const qreal raio = (i % 4 == 0 || i % 4 == 1) ? externo : interno;
            const QPointF ponto(centro.x() + raio * std::cos(angulo),
                                centro.y() + raio * std::sin(angulo));
            if (i == 0) {
                engrenagem.moveTo(ponto);
            } else {
                engrenagem.lineTo(ponto);
            }
        }
        engrenagem.closeSubpath();
        QPainterPath furo;
        furo.addEllipse(centro, lado * 0.15, lado * 0.15);
        // The hole is removed from the path itself, so the page's background shows through it
        // whatever the status colour is.
        m_forma = engrenagem.subtracted(furo);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor cor(Qt::white);
    // The only feedback of a press: the gear turns slightly transparent while held down.
    if (isDown()) {
        cor.setAlphaF(0.7);
    }
    p.fillPath(m_forma, cor);
}

PesagemPage::PesagemPage(std::shared_ptr<PesagemController> controller,
                         std::shared_ptr<FabricaHubAtendimento> fabricaHub, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_botaoConfiguracoes(new BotaoConfiguracoes(this))
    , m_fabricaHub(std::move(fabricaHub)) {
    // Tests the members because the parameters have already been moved from. Throwing here means
    // ~PesagemPage does not run, so dispose() is not called through a null controller; the QWidget
    // base still deletes the gear button.
    if (!m_controller || !m_fabricaHub) {
        throw AppException(QStringLiteral("PesagemPage sem controller."));
    }
    setObjectName(QStringLiteral("pesagemPage"));
    // Without a focus policy the page could not take the focus by click or Tab; showEvent() also
    // claims it, since the card digits arrive as key presses.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(640, 480);
    // Every pixel is painted by paintEvent: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    PesagemController *c = m_controller.get();
    const auto redesenhar = [this] { update(); };
    // The controller may replace the whole sale object. The connections to the old one would then
    // say nothing about the new one, so they are made again before the repaint.
    connect(c, &PesagemController::pesagemChanged, this, [this] {
        religarPesagem();
        update();
    });
    // The colours follow the status and the error.
    connect(c, &PesagemController::telaMudou, this, redesenhar);
    // The tare belongs to the scale's configuration, not to the sale, so it is connected once here
    // and is not part of religarPesagem().
    connect(c->balancaConfig().get(), &BalancaConfigStore::taraChanged, this, redesenhar);
    // Connects to the sale that already exists; the signal above covers only later replacements.
    religarPesagem();

    connect(m_botaoConfiguracoes, &QAbstractButton::clicked, this,
            [this] { m_escopo.launch(abrirConfiguracoes()); });

    m_avisoReimpressao = new QWidget(this);
    m_avisoReimpressao->setObjectName(QStringLiteral("avisoReimpressao"));
    // The rule by object name limits the white rounded background to the container, while the
    // QLabel and QPushButton rules reach its children.
    m_avisoReimpressao->setStyleSheet(
        QStringLiteral("#avisoReimpressao { background: white; border-radius: 8px; }"
                       "QLabel { color: %1; font-size: 14pt; font-weight: bold; }"
                       "QPushButton { font-size: 14pt; padding: 8px 16px; }")
            .arg(EnumStatusPesagem::vermelho.name()));
    auto *linha = new QHBoxLayout(m_avisoReimpressao);
    linha->setContentsMargins(16, 8, 8, 8);
    m_textoReimpressao = new QLabel(m_avisoReimpressao);
    m_textoReimpressao->setObjectName(QStringLiteral("textoReimpressao"));
    m_textoReimpressao->setWordWrap(true);
    auto *botao = new QPushButton(QStringLiteral("Imprimir novamente (F5)"), m_avisoReimpressao);
    botao->setObjectName(QStringLiteral("botaoReimprimir"));
    // The keyboard stays with the page (card reader, Enter, F5).
    botao->setFocusPolicy(Qt::NoFocus);
    m_botaoReimprimir = botao;
    linha->addWidget(m_textoReimpressao, 1);
    linha->addWidget(botao);
    connect(botao, &QAbstractButton::clicked, this,
            [this] { m_escopo.launch(m_controller->reimprimirComanda()); });
    connect(c, &PesagemController::comandaNaoImpressaChanged, this,
            &PesagemPage::atualizarReimpressao);

    m_avisoVenda = new QLabel(this);
    m_avisoVenda->setObjectName(QStringLiteral("avisoVenda"));
    m_avisoVenda->setWordWrap(true);
    m_avisoVenda->setStyleSheet(
        QStringLiteral("#avisoVenda { background: white; border-radius: 8px; padding: 8px 16px; "
                       "color: %1; font-size: 14pt; font-weight: bold; }")
            .arg(EnumStatusPesagem::vermelho.name()));
    connect(c, &PesagemController::avisoVendaChanged, this, &PesagemPage::atualizarReimpressao);
    // Brings both notices in line with the controller's current state. It must come after both are
    // created, because it writes to the two of them.
    atualizarReimpressao();
}

// Serves both notices, whichever signal fired. The texts and visibility are set before
// posicionarBotao(), which measures the texts and uses the reprint offer's visibility to place the
// sales notice.
void PesagemPage::atualizarReimpressao() {
    const bool pode = m_controller->podeReimprimir();
    m_textoReimpressao->setText(m_controller->comandaNaoImpressa());
    m_avisoReimpressao->setVisible(pode);
    const QString aviso = m_controller->avisoVenda();
    m_avisoVenda->setText(aviso);
    m_avisoVenda->setVisible(!aviso.isEmpty());
    posicionarBotao();
    if (pode) {
        m_avisoReimpressao->raise();
    }
    if (!aviso.isEmpty()) {
        m_avisoVenda->raise();
    }
}

// This body runs before any member is destroyed, so the controller is disposed first and the
// page's tasks end afterwards with m_escopo. A page that is closed and then destroyed calls
// dispose() twice, so dispose() has to tolerate the repetition.
PesagemPage::~PesagemPage() {
    m_controller->dispose();
}

// Drops the connections to the previous sale before making new ones. Without that, a replaced sale
// that is still alive would keep repainting the page, and calling this twice for the same sale
// would double each connection. Disconnecting from an object already destroyed does no harm.
void PesagemPage::religarPesagem() {
    for (const auto &c : std::as_const(m_conexoesPesagem)) {
        disconnect(c);
    }
    m_conexoesPesagem.clear();
    PesagemStore *pesagem = m_controller->pesagem().get();
    const auto redesenhar = [this] { update(); };
    m_conexoesPesagem << connect(pesagem, &PesagemStore::pesoChanged, this, redesenhar)
                      << connect(pesagem, &PesagemStore::valorVendaChanged, this, redesenhar)
                      << connect(pesagem, &PesagemStore::isBuffetLivreChanged, this, redesenhar)
                      << connect(pesagem, &PesagemStore::precoVendaKgChanged, this, redesenhar)
                      << connect(pesagem, &PesagemStore::produtoChanged, this, [this] {
                             // A new product store brings its own weighed and free products, so
                             // the inner connections have to move to them as well.
                             religarProdutos();
                             update();
                         });
    religarProdutos();
}

// The second level of wiring: the prices sit in two product objects inside the sale's product
// store, and either may be replaced alone. Called by religarPesagem() for a new sale and by the
// signals below for a new product.
void PesagemPage::religarProdutos() {
    for (const auto &c : std::as_const(m_conexoesProdutos)) {
        disconnect(c);
    }
    m_conexoesProdutos.clear();
    ProdutoVendidoStore *produto = m_controller->pesagem()->produto().get();
    const auto redesenhar = [this] { update(); };
    // This slot disconnects the very connection that is calling it. Qt keeps the running slot
    // object alive until the call returns, and the lambda holds nothing but the page.
    const auto religar = [this] {
        religarProdutos();
        update();
    };
    m_conexoesProdutos << connect(produto, &ProdutoVendidoStore::produtoPesadoChanged, this,
                                  religar)
                       << connect(produto, &ProdutoVendidoStore::produtoLivreChanged, this, religar)
                       << connect(produto->produtoPesado().get(), &ProdutoStore::precoVendaChanged,
                                  this, redesenhar)
                       << connect(produto->produtoLivre().get(), &ProdutoStore::precoVendaChanged,
                                  this, redesenhar);
}

// Builds the texts from the stores on each call and keeps nothing, so the painting and the
// properties cannot drift apart. `precoLivre` stays empty outside the free buffet, and
// desenharColuna() takes an empty text as the sign to leave out the extra row.
PesagemPage::Conteudo PesagemPage::conteudo() const {
    const PesagemStore &pesagem = *m_controller->pesagem();
    Conteudo c;
    c.peso = kg(pesagem.peso());
    c.valor = FormatUtils::money(pesagem.valorVenda());
    c.tara = kg(m_controller->balancaConfig()->tara());
    c.precoKg = FormatUtils::money(pesagem.produto()->produtoPesado()->precoVenda());
    c.livre = pesagem.isBuffetLivre();
    if (c.livre) {
        c.precoLivre = FormatUtils::money(pesagem.produto()->produtoLivre()->precoVenda());
    }
    c.status = textoStatus();
    return c;
}

QString PesagemPage::textoStatus() const {
    // Loading wins over an error in the text, but the colours look only at the error: with both
    // set, the bar shows the loading step on red.
    if (m_controller->loading()) {
        return m_controller->loadingMessage().toUpper();
    }
    if (m_controller->hasError()) {
        return TextUtils::useCorrectEllipsis(textoDoErro(m_controller->mensagemErro()));
    }
    return TextUtils::useCorrectEllipsis(m_controller->status().displayText());
}

QColor PesagemPage::corStatus(EnumStatusPesagem status, bool comErro) {
    return comErro ? EnumStatusPesagem::vermelho : status.corStatus();
}

QColor PesagemPage::corTexto(EnumStatusPesagem status, bool comErro) {
    return comErro ? EnumStatusPesagem::vermelho : status.corTexto();
}

QString PesagemPage::textoDoErro(const QString &mensagem) {
    QString texto = mensagem;
    // Removes each occurrence, not just a leading one. It has to come before the upper-casing
    // because the match is case sensitive: "Exception: sem rede" becomes "SEM REDE".
    texto.remove(QStringLiteral("Exception: "));
    return texto.toUpper();
}

namespace {

// Resumes the reading when the settings button's work ends, however it ends (the page may go
// away meanwhile: the controller resumes without it).
struct RetomarLeituraAoSair {
    // Shared ownership keeps the controller alive for the destructor even when the page has
    // already released its own reference.
    std::shared_ptr<PesagemController> controller;
    ~RetomarLeituraAoSair() { controller->retomarLeitura(); }
};

} // namespace

// Errors of the check and of the password page are captured as a Resultado, so the flag is cleared
// and the reading resumed before the message is shown.
QCoro::Task<> PesagemPage::abrirConfiguracoes() {
    // A second tap while the first one is still on its way does nothing.
    if (m_configurando) {
        co_return;
    }
    m_configurando = true;
    Resultado<void> resultado = Resultado<void>::sucesso();
    {
        // Created before the pause, so whichever way the block is left, including the destruction
        // of the suspended coroutine, the reading resumes.
        const RetomarLeituraAoSair retomar{m_controller};
        m_controller->pausarLeitura();
        resultado = co_await m_escopo.capturar(verificarServidorEAbrirAutenticacao());
    }
    m_configurando = false;
    // By now the guard's block has ended: the reading is already running again while the error
    // dialog is open.
    if (!resultado) {
        co_await m_escopo.guard(ErrorDialog::show(this, resultado.mensagem()));
    }
}

// An exception from the server check leaves this coroutine at once, so the password page opens
// only after the check passed or did not apply.
QCoro::Task<> PesagemPage::verificarServidorEAbrirAutenticacao() {
    co_await m_escopo.guard(testarConexaoServidor());
    if (abrirAutenticacao) {
        // The copy lives in this coroutine's frame. If the callback is itself a coroutine lambda,
        // its captures are read through the function object, which must stay alive until the await
        // ends even if the page's member is replaced.
        const std::function<QCoro::Task<>()> abrir = abrirAutenticacao;
        co_await m_escopo.guard(abrir());
    }
}

// Returns normally when there is nothing to check, when the server answers or when the user
// corrects the address; it throws when the correction is not completed.
QCoro::Task<> PesagemPage::testarConexaoServidor() {
    const std::optional<VinculacaoEntity> vinculacao = m_controller->vinculacao();
    if (!vinculacao || !vinculacao->servidorLocal) {
        co_return;
    }
    const std::shared_ptr<PesagemController> controller = m_controller;
    const QString host = vinculacao->host.value_or(QString());
    const QString porta = vinculacao->porta.value_or(QString());

    // Only a failure counts: a server that answers "no data" passes.
    auto operacao = [fabricaHub = m_fabricaHub, host, porta](LoadingDialogController &) {
        return FabricaHubAtendimento::testarConexao(fabricaHub, host, porta);
    };
    const Resultado<bool> teste = co_await m_escopo.capturar(LoadingDialog::inProgress(
        this, QStringLiteral("Verificando conexão com o servidor local..."), operacao));
    // Tests whether the operation succeeded, not the bool it carries, so an answer of false passes
    // too.
    if (teste) {
        co_return;
    }

    const ServidorConfigDialog::OnSalvar onSalvar = [controller, vinculacao](QString novoHost,
                                                                             QString novaPorta) {
        return salvarEndereco(controller, *vinculacao, std::move(novoHost), std::move(novaPorta));
    };
    const bool corrigido = co_await m_escopo.guard(ServidorConfigDialog::configurar(
        this, onSalvar, *vinculacao, true, ServidorConfigDialog::testarPeloHub(m_fabricaHub)));
    if (!corrigido) {
        // Reaches abrirConfiguracoes() as a captured failure and becomes the text of the error
        // dialog; the password page is not opened.
        throw AppException(mensagemErroConexao);
    }
}

void PesagemPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // The page can be shown several times: the focus is claimed each time, but the load starts
    // only on the first.
    if (!m_carregado) {
        m_carregado = true;
        m_escopo.launch(m_controller->load());
    }
}

void PesagemPage::closeEvent(QCloseEvent *event) {
    m_controller->dispose();
    QWidget::closeEvent(event);
}

void PesagemPage::keyPressEvent(QKeyEvent *event) {
    const QString texto = event->text();
    // Compares against '0' to '9' instead of using QChar::isDigit(), which also accepts the digits
    // of other scripts. When reusable cards are off, the digit is ignored so that a parent may
    // handle it.
    if (texto.size() == 1 && texto.at(0) >= QLatin1Char('0') && texto.at(0) <= QLatin1Char('9')) {
        if (m_controller->comandasConfig()->isComandaReutilizavel()) {
            m_controller->digitarComanda(texto.at(0));
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_controller->confirmarLeituraDaComanda();
        event->accept();
        return;
    }
    // With no ticket to reprint, F5 falls through to the ignore() below like any other key.
    if (event->key() == teclaReimprimir && m_controller->podeReimprimir()) {
        m_escopo.launch(m_controller->reimprimirComanda());
        event->accept();
        return;
    }
    // Escape, F11 and the rest belong to the window.
    event->ignore();
}

// The cache limits follow the size of the page. At 1920 x 1080 the status texts get 1920 * 250 * 3
// = 1,440,000 and the figures 1920 * 1080 / 2 = 1,036,800. The casts widen the operands before
// multiplying.
void PesagemPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    posicionarBotao();
    // The status lines of a whole sale (up to six, each nearly the bar's width) and a few more
    // for errors; the empty scale's figures and a plate's readings in half a byte per pixel.
    m_textosStatus.definirLimite(qsizetype(width()) * alturaBarraStatus * 3);
    m_textosFiguras.definirLimite(qsizetype(width()) * height() / 2);
}

void PesagemPage::posicionarBotao() {
    // The gear takes 6.5% of the height, between 40 and 80 px. At a height of 1080 it is 70 px
    // with a margin of 17; at 480 the limits apply, giving 40 and 12.
    const int lado = std::clamp(qRound(height() * 0.065), 40, 80);
    const int margem = std::max(12, lado / 4);
    m_botaoConfiguracoes->setGeometry(width() - lado - margem, margem, lado, lado);
    // The reprint offer sits left of the gear, over the panel's top edge.
    const QSize dica = m_avisoReimpressao->sizeHint();
    // The three margins are the left edge, the gap before the gear and the gap after it. At 1920
    // px with a gear of 70 and a margin of 17, the offer gets at most 1799 px and then starts
    // exactly at x = 17.
    const int largura = std::min(dica.width(), width() - lado - 3 * margem);
    // On a narrow screen the text wraps instead of being cut.
    const int altura = m_avisoReimpressao->hasHeightForWidth()
                           ? m_avisoReimpressao->heightForWidth(largura)
                           : dica.height();
    m_avisoReimpressao->setGeometry(width() - lado - 2 * margem - largura, margem, largura,
                                    std::max(altura, lado));
    // The sales notice is the last child the constructor creates, so a layout pass before that
    // finds no notice to place.
    if (m_avisoVenda == nullptr) {
        return;
    }
    // The unconfirmed sales below it, as wide as the space left of the gear allows.
    const int larguraAviso = std::max(0, width() - lado - 3 * margem);
    // With a reprint offer 70 px high and a margin of 17, the notice starts at 17 + 70 + 8 = 95;
    // without the offer it moves up to 17.
    const int topoAviso =
        margem + (m_avisoReimpressao->isVisible() ? m_avisoReimpressao->height() + margem / 2 : 0);
    m_avisoVenda->setGeometry(margem, topoAviso, larguraAviso,
                              m_avisoVenda->heightForWidth(larguraAviso));
}

void PesagemPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The widget is marked as opaque, so this fill must cover all of it: anything left out would
    // keep stale pixels. It is also the status bar's background.
    p.fillRect(rect(), corStatus());

    const Conteudo c = conteudo();
    const qreal w = width();
    const qreal h = height();
    const QRectF barra(0, h - alturaBarraStatus, w, alturaBarraStatus);
    desenharBarraStatus(p, barra);

    // The panel fills what is left between the gear and the status bar.
    const QRect botao = m_botaoConfiguracoes->geometry();
    const qreal margem = std::max<qreal>(16, w * 0.02);
    // At 1920 x 1080 the gear ends at 86 and the bar starts at 830. With a margin of 38.4 the
    // panel goes from 105.2 to 791.6, so it is 686.4 px high.
    const QRectF painel(margem, botao.bottom() + margem / 2, w - 2 * margem,
                        barra.top() - margem - (botao.bottom() + margem / 2));
    // When the gear and the bar leave no room, only the background, the bar and the gear remain,
    // and no timing mark is recorded for this paint.
    if (painel.height() <= 0 || painel.width() <= 0) {
        return;
    }
    const qreal raio = std::max<qreal>(12, painel.height() * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(painel, raio, raio);

    const auto [pxGrande, pxPequeno] = tamanhosTexto(painel, c);
    const qreal folga = painel.height() * 0.06;
    const qreal alturaUtil = painel.height() - 2 * folga;
    const QRectF esquerda(painel.left(), painel.top() + folga, painel.width() / 2, alturaUtil);
    const QRectF direita(painel.center().x(), painel.top() + folga, painel.width() / 2, alturaUtil);
    // Both columns receive their free-buffet text together, so they have the same number of rows
    // and their lines stay level.
    desenharColuna(p, esquerda, QStringLiteral("PESO:"), c.peso,
                   c.livre ? QStringLiteral("LIVRE") : QString(), QStringLiteral("tara do prato: "),
                   c.tara, pxGrande, pxPequeno);
    desenharColuna(p, direita, QStringLiteral("VALOR A PAGAR:"), c.valor, c.precoLivre,
                   QStringLiteral("preço por Kg: "), c.precoKg, pxGrande, pxPequeno);
    MarcasTempo::marcar(MarcasTempo::Evento::pintura, m_controller->pesagem()->peso());
    // The ready mark is set only by a paint that shows the idle screen: not loading, no error, and
    // waiting for a plate. Testing ativo() first skips the other queries when marks are off.
    if (MarcasTempo::ativo() && !m_controller->loading() && !m_controller->hasError() &&
        m_controller->status() == EnumStatusPesagem::coloqueOPrato) {
        MarcasTempo::marcar(MarcasTempo::Evento::pronta);
    }
}

std::pair<int, int> PesagemPage::tamanhosTexto(const QRectF &painel, const Conteudo &c) {
    // Typical figures reserve their room, so the size does not change with every reading.
    const QStringList grandes{c.peso,       c.valor,
                              c.precoLivre, QStringLiteral("LIVRE"),
                              kg(88.888),   FormatUtils::money(888.88)};
    const QStringList pequenos{QStringLiteral("tara do prato: ") + c.tara,
                               QStringLiteral("preço por Kg: ") + c.precoKg,
                               QStringLiteral("VALOR A PAGAR:")};
    const QStringList textos = grandes + pequenos;
    // The key holds the panel's size and the measured texts, which are all the inputs of the
    // calculation. A new input to the sizes below must join the key, or old sizes would be reused.
    if (m_tamanhos && m_tamanhos->painel == painel.size() && m_tamanhos->textos == textos) {
        return m_tamanhos->px;
    }

    // The design's proportions (large = 4 × small), as large as the panel's height allows with
    // the free-buffet row always counted, so the figures keep their size when it appears; then
    // narrowed until the widest text of either column fits.
    const qreal alturaUtil = painel.height() - 2 * (painel.height() * 0.06);
    // The 10 counts the rows in small-text units: two small lines plus two large rows of 4 each. A
    // usable height of 136.4 gives 136.4 / 13 = 10.5 px small and 42 px large; one of 604 would
    // allow 46 and is held at 40.
    qreal pxPequeno = std::min(pxPequenoNominal, alturaUtil / (entrelinha * 10));
    qreal pxGrande = pxPequeno * pxGrandeNominal / pxPequenoNominal;
    const qreal larguraColuna = painel.width() / 2 - painel.width() * 0.04;
    // Each size is narrowed on its own, so the ratio of 4 may be lost: a long price can bring the
    // large text from 160 to 135 while the small stays at 40. The small texts are measured in
    // bold, though their prefixes are drawn in regular weight.
    pxGrande = ajustarLargura(pxGrande, larguraColuna, true, grandes);
    pxPequeno = std::min(pxPequeno, ajustarLargura(pxPequeno, larguraColuna, true, pequenos));
    m_tamanhos = Tamanhos{painel.size(), textos, {qRound(pxGrande), qRound(pxPequeno)}};
    return m_tamanhos->px;
}

void PesagemPage::desenharColuna(QPainter &p, const QRectF &coluna, const QString &rotulo,
                                 const QString &figura, const QString &livre,
                                 const QString &prefixoLinha, const QString &valorLinha,
                                 int pxGrande, int pxPequeno) {
    const QFont fonteRotulo = fonteTexto(pxPequeno, true);
    const QFont fonteGrande = fonteTexto(pxGrande, true);
    const QFont fontePrefixo = fonteTexto(pxPequeno, false);
    const qreal linhaPequena = pxPequeno * entrelinha;
    const qreal linhaGrande = pxGrande * entrelinha;
    const bool comLivre = !livre.isEmpty();
    const qreal altura = 2 * linhaPequena + linhaGrande * (comLivre ? 2 : 1);
    // Centres the whole block, then `y` moves down row by row. With sizes of 160 and 40 the rows
    // are 208 and 52 px, so the block is 312 px high, or 520 with the free-buffet row.
    qreal y = coluna.top() + (coluna.height() - altura) / 2;
    const QColor corTexto = this->corTexto();

    p.setFont(fonteRotulo);
    p.setPen(Theme::textoCinza);
    m_textosFiguras.desenhar(p, QRectF(coluna.left(), y, coluna.width(), linhaPequena),
                             Qt::AlignCenter, rotulo);
    y += linhaPequena;

    p.setFont(fonteGrande);
    p.setPen(corTexto);
    const QRectF linhaFigura(coluna.left(), y, coluna.width(), linhaGrande);
    m_textosFiguras.desenhar(p, linhaFigura, Qt::AlignCenter, figura);
    if (comLivre) {
        // What is not charged is struck through; what is charged comes below.
        const qreal largura = QFontMetricsF(fonteGrande).horizontalAdvance(figura);
        const qreal meio = linhaFigura.center().y();
        QPen risco(corRisco);
        // The stroke follows the figure, about 11 px at a size of 160, and never gets thinner than
        // 2 px. The line passes the text by 5% of the size on each side.
        risco.setWidthF(std::max(2.0, pxGrande / 14.0));
        risco.setCapStyle(Qt::RoundCap);
        p.setPen(risco);
        p.drawLine(QPointF(linhaFigura.center().x() - largura / 2 - pxGrande * 0.05, meio),
                   QPointF(linhaFigura.center().x() + largura / 2 + pxGrande * 0.05, meio));
        y += linhaGrande;
        p.setPen(corTexto);
        m_textosFiguras.desenhar(p, QRectF(coluna.left(), y, coluna.width(), linhaGrande),
                                 Qt::AlignCenter, livre);
    }
    // Steps over the last large row drawn, be it the figure or the free-buffet text below it.
    y += linhaGrande;

    // "prefix: " in the regular weight, the figure in bold, centred together.
    const qreal larguraPrefixo = QFontMetricsF(fontePrefixo).horizontalAdvance(prefixoLinha);
    const qreal larguraValor = QFontMetricsF(fonteRotulo).horizontalAdvance(valorLinha);
    // The two pieces have different weights and are drawn apart, so they are centred by their
    // joint width: 300 and 100 px start 200 px left of the centre. The extra pixel in each
    // rectangle is slack over the measured advance.
    const qreal x = coluna.center().x() - (larguraPrefixo + larguraValor) / 2;
    p.setPen(Theme::textoCinza);
    p.setFont(fontePrefixo);
    m_textosFiguras.desenhar(p, QRectF(x, y, larguraPrefixo + 1, linhaPequena),
                             Qt::AlignLeft | Qt::AlignVCenter, prefixoLinha);
    p.setFont(fonteRotulo);
    m_textosFiguras.desenhar(p, QRectF(x + larguraPrefixo, y, larguraValor + 1, linhaPequena),
                             Qt::AlignLeft | Qt::AlignVCenter, valorLinha);
}

void PesagemPage::desenharBarraStatus(QPainter &p, const QRectF &barra) {
    // The bar's colour is the page's, already filled.
    const QString texto = textoStatus();
    const qreal margem = std::max<qreal>(24, barra.width() * 0.025);
    const qreal largura = barra.width() - 2 * margem;

    QFont fonte(Theme::familiaFonteCondensada());
    fonte.setWeight(QFont::Bold);
    // With the bar's fixed height of 250, half is 125, so the nominal size of about 107 px is the
    // one that applies.
    const qreal pxMaximo = std::min(pxStatusNominal, barra.height() * 0.5);
    fonte.setPixelSize(qRound(pxMaximo));
    const qreal avanco = QFontMetricsF(fonte).horizontalAdvance(texto);
    if (avanco > largura) {
        // Shrinks in proportion to the overflow, down to the minimum. For 1824 px available, a
        // text of 2400 px goes to 81 px; one of 8000 px would need 24, stays at 28 and is cut by
        // the ellipsis below.
        fonte.setPixelSize(
            qRound(std::max(pxStatusMinimo, std::floor(pxMaximo * largura / avanco))));
    }
    // A text that fits comes back unchanged, so the ellipsis shows up only when the minimum size
    // is still too wide.
    const QString linha = QFontMetricsF(fonte).elidedText(texto, Qt::ElideRight, largura);
    p.setFont(fonte);
    p.setPen(Qt::white);
    m_textosStatus.desenhar(p, barra.adjusted(margem, 0, -margem, 0),
                            Qt::AlignCenter | Qt::TextSingleLine, linha);
}
