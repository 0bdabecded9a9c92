/*
 * Draws the settings frame, a fixed-width menu beside a stacked area, and drives loading,
 * navigation and saving. The first show starts abrir(), which loads the records, opens the scale
 * page and then reports records that could not be read. A click on a row selects its entry in the
 * controller and navigates to the entry's child route with its store, while the rows repaint from
 * the entries' signals. Back and the kiosk close button both go through sair(), which saves first
 * and leaves only if that worked. The coroutines run in m_escopo, which the destructor cancels.
 */
#include "configuracao/configuracao_page.h"

#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "utils/modo_quiosque.h"
#include "widgets/icones.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Also the base for the wrapped height of the unconfirmed sales text, so the two must go on using
// the same value.
constexpr int larguraMenu = 300;
constexpr qreal larguraBarraSelecionada = 8;

} // namespace

LinhaMenuConfiguracao::LinhaMenuConfiguracao(std::shared_ptr<ConfigItemMenuStore> item,
                                             QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
    , m_animacao(new QVariantAnimation(this)) {
    // The route makes the name unique per entry, for example linhaMenu_balanca_config.
    setObjectName(QStringLiteral("linhaMenu_") + m_item->rota());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // paintEvent() draws the title straight from the entry; the button's own text is what
    // accessibility tools read.
    setText(m_item->titulo());
    setMinimumHeight(56);
    // A row built for an entry that is already selected gets its full bar at once, since no signal
    // will come for a state set before the connection below.
    m_larguraBarra = m_item->selecionado() ? larguraBarraSelecionada : 0;
    m_animacao->setDuration(duracaoBarraMs);
    connect(m_animacao, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_larguraBarra = v.toReal();
        update();
    });
    connect(m_item.get(), &ConfigItemMenuStore::selecionadoChanged, this, [this] {
        m_animacao->stop();
        // Starting from the width on screen avoids a jump when the selection changes in
        // mid-animation: a bar that has grown to 5 shrinks from 5 to 0, not from 8.
        m_animacao->setStartValue(m_larguraBarra);
        // Both ends are qreal, because QVariantAnimation interpolates only between values of the
        // same type.
        m_animacao->setEndValue(m_item->selecionado() ? larguraBarraSelecionada : 0.0);
        m_animacao->start();
    });
    connect(m_item.get(), &ConfigItemMenuStore::tituloChanged, this, [this] {
        setText(m_item->titulo());
        update();
    });
    connect(m_item.get(), &ConfigItemMenuStore::iconeChanged, this, [this] { update(); });
}

void LinhaMenuConfiguracao::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_item->selecionado()) {
        QColor fundo = Theme::primaria;
        fundo.setAlphaF(0.08);
        p.fillRect(rect(), fundo);
    }
    // The bar: 8 from the top and the bottom, its right-hand corners rounded.
    if (m_larguraBarra > 0.01) {
        const QRectF barra(0, 8, m_larguraBarra, height() - 16);
        QPainterPath caminho;
        // The radius is held to the bar's own size so the curves never reach left of it. A row 56
        // high with the full bar gives 8 by 40, so min(16, min(8, 20)) is 8; at a width of 3
        // during the animation it is 3.
        const qreal raio = std::min<qreal>(16, std::min(barra.width(), barra.height() / 2));
        caminho.moveTo(barra.topLeft());
        caminho.lineTo(barra.right() - raio, barra.top());
        caminho.quadTo(barra.topRight(), QPointF(barra.right(), barra.top() + raio));
        caminho.lineTo(barra.right(), barra.bottom() - raio);
        caminho.quadTo(barra.bottomRight(), QPointF(barra.right() - raio, barra.bottom()));
        caminho.lineTo(barra.bottomLeft());
        caminho.closeSubpath();
        p.fillPath(caminho, Theme::primaria);
    }
    // Bar, gap (8 selected, else 16) and icon within 48 points.
    const qreal lacuna = m_item->selecionado() ? 8 : 16;
    // At rest the icon starts at x 16 either way: 8 + 8 when selected, 0 + 16 when not. Just after
    // a deselection the bar is still 8 and the gap already 16, so it starts at 24 with 48 - 8 - 16
    // = 24 left, enough for its full size.
    const qreal icone = 48 - m_larguraBarra - lacuna;
    const QRectF areaIcone(m_larguraBarra + lacuna, (height() - 24) / 2.0,
                           std::min<qreal>(24, icone), 24);
    m_item->icone().paint(&p, areaIcone.toRect());
    p.setFont(Theme::fontePx(18, m_item->selecionado() ? QFont::DemiBold : QFont::Normal));
    p.setPen(m_item->selecionado() ? Theme::secundaria : Theme::texto);
    // The text starts at a fixed 64, so it does not move with the bar, and 8 stay free on the
    // right: a row 300 wide leaves 228 for the title.
    p.drawText(QRectF(64, 0, width() - 72, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_item->titulo());
}

ConfiguracaoPage::ConfiguracaoPage(std::shared_ptr<ConfiguracaoController> controller,
                                   QPointer<Router> router, AberturaConfiguracoes abertura,
                                   QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_router(std::move(router))
    , m_menu(new QVBoxLayout)
    , m_voltar(new QToolButton(this))
    , m_versao(new QLabel(this))
    , m_area(new QStackedWidget(this)) {
    if (!m_controller) {
        throw AppException(QStringLiteral("ConfiguracaoPage sem controller."));
    }
    setObjectName(QStringLiteral("configuracaoPage"));

    auto *menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("menuConfiguracoes"));
    menu->setFixedWidth(larguraMenu);
    // Without this the surface colour set in the palette below would not be painted.
    menu->setAutoFillBackground(true);
    QPalette paleta = menu->palette();
    paleta.setColor(QPalette::Window, Theme::superficie);
    menu->setPalette(paleta);
    auto *coluna = new QVBoxLayout(menu);
    coluna->setContentsMargins(0, 8, 0, 8);
    coluna->setSpacing(4);

    auto *cabecalho = new QHBoxLayout;
    cabecalho->setContentsMargins(8, 0, 8, 8);
    m_voltar->setObjectName(QStringLiteral("voltar"));
    m_voltar->setIcon(Icones::voltar(Theme::texto));
    m_voltar->setIconSize(QSize(28, 28));
    m_voltar->setAutoRaise(true);
    m_voltar->setFocusPolicy(Qt::NoFocus);
    m_voltar->setToolTip(QStringLiteral("Voltar"));
    m_voltar->setAccessibleName(QStringLiteral("Voltar"));
    m_voltar->setCursor(Qt::PointingHandCursor);
    auto *titulo = new QLabel(QStringLiteral("Configurações"), menu);
    titulo->setObjectName(QStringLiteral("tituloConfiguracoes"));
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setFont(Theme::fontePx(28, QFont::Normal));
    cabecalho->addWidget(m_voltar);
    cabecalho->addWidget(titulo, 1);
    // Balances the arrow, so the title is centred in the menu.
    cabecalho->addSpacing(m_voltar->sizeHint().width());
    coluna->addLayout(cabecalho);

    // The rows have a layout of their own inside the column, so those that reconstruirMenu()
    // appends later still land above the stretch and the boxes at the bottom.
    m_menu->setContentsMargins(0, 0, 0, 0);
    m_menu->setSpacing(0);
    coluna->addLayout(m_menu);
    coluna->addStretch(1);

    // Sales nobody could confirm: they stay on the weighing screen until acknowledged here.
    if (const QStringList vendas = m_controller->vendasNaoConfirmadas(); !vendas.isEmpty()) {
        // The notices are read once, while the page is built; a sale that becomes uncertain later
        // shows only in a newly built page.
        auto *caixa = new QWidget(menu);
        caixa->setObjectName(QStringLiteral("vendasNaoConfirmadas"));
        caixa->setStyleSheet(QStringLiteral("#vendasNaoConfirmadas { background: %1; "
                                            "border-radius: 8px; } QLabel { color: white; } "
                                            "QPushButton { font-size: 12pt; padding: 6px 12px; }")
                                 .arg(Theme::erro.name()));
        auto *linhasCaixa = new QVBoxLayout(caixa);
        constexpr int margemCaixa = 12, margemMenu = 8;
        linhasCaixa->setContentsMargins(margemCaixa, 8, margemCaixa, 8);
        auto *texto = new QLabel(vendas.join(QLatin1Char('\n')), caixa);
        texto->setObjectName(QStringLiteral("textoVendasNaoConfirmadas"));
        // Word wrap and font must be set before heightForWidth() is asked below, since both change
        // its answer. The width asked for is 300 - 2 * 8 - 2 * 12 = 260.
        texto->setWordWrap(true);
        texto->setFont(Theme::fontePx(13, QFont::Medium));
        // The menu's column shares its height with the stretch above: the whole text keeps
        // its lines.
        texto->setMinimumHeight(
            texto->heightForWidth(larguraMenu - 2 * margemMenu - 2 * margemCaixa));
        auto *conferido = new QPushButton(QStringLiteral("CONFERIDO NO CAIXA"), caixa);
        conferido->setObjectName(QStringLiteral("confirmarVendasNaoConfirmadas"));
        conferido->setFocusPolicy(Qt::NoFocus);
        conferido->setCursor(Qt::PointingHandCursor);
        linhasCaixa->addWidget(texto);
        linhasCaixa->addWidget(conferido);
        auto *margem = new QHBoxLayout;
        margem->setContentsMargins(margemMenu, 0, margemMenu, margemMenu);
        margem->addWidget(caixa);
        coluna->addLayout(margem);
        connect(conferido, &QPushButton::clicked, this, [this, caixa] {
            // A failure comes back as a value: the box then stays visible, so the button can be
            // pressed again, and the message is shown.
            const Resultado<void> confirmou =
                tentar([this] { m_controller->confirmarVendasNaoConfirmadas(); });
            if (confirmou) {
                caixa->hide();
            } else {
                m_escopo.launch(ErrorDialog::show(this, confirmou.mensagem()));
            }
        });
    }

    // Whoever is at the counter of a station with no scale settings must not be able to end it.
    if (ModoQuiosque::ativo() && abertura.comSenha) {
        m_fechar = new QPushButton(QStringLiteral("FECHAR O QUILORA"), menu);
        m_fechar->setObjectName(QStringLiteral("fecharQuilora"));
        m_fechar->setFlat(true);
        m_fechar->setFocusPolicy(Qt::NoFocus);
        m_fechar->setCursor(Qt::PointingHandCursor);
        auto *linhaFechar = new QHBoxLayout;
        linhaFechar->setContentsMargins(0, 0, 0, 8);
        linhaFechar->addStretch(1);
        linhaFechar->addWidget(m_fechar);
        linhaFechar->addStretch(1);
        coluna->addLayout(linhaFechar);
        // With true, sair() ends the program instead of navigating, but still only after a
        // successful save.
        connect(m_fechar, &QPushButton::clicked, this, [this] { m_escopo.launch(sair(true)); });
    }

    auto *caixaVersao = new QWidget(menu);
    caixaVersao->setObjectName(QStringLiteral("caixaVersao"));
    // The primary colour at 10 %.
    QColor fundoVersao = Theme::primaria;
    fundoVersao.setAlpha(26);
    caixaVersao->setStyleSheet(
        QStringLiteral("#caixaVersao { background-color: %1; border-radius: 8px; }")
            .arg(Theme::css(fundoVersao)));
    auto *linhaVersao = new QHBoxLayout(caixaVersao);
    linhaVersao->setContentsMargins(16, 8, 16, 8);
    m_versao->setObjectName(QStringLiteral("versao"));
    m_versao->setParent(caixaVersao);
    m_versao->setFont(Theme::fontePx(12, QFont::Medium));
    m_versao->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::primaria.name()));
    linhaVersao->addWidget(m_versao);
    auto *rodape = new QHBoxLayout;
    rodape->setContentsMargins(0, 0, 0, 8);
    rodape->addStretch(1);
    rodape->addWidget(caixaVersao);
    rodape->addStretch(1);
    coluna->addLayout(rodape);

    m_area->setObjectName(QStringLiteral("areaConfiguracao"));
    auto *linha = new QHBoxLayout(this);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    linha->addWidget(menu);
    linha->addWidget(m_area, 1);

    const auto versao = [this] {
        m_versao->setText(QStringLiteral("Versão: ") + m_controller->versao());
    };
    connect(m_controller.get(), &ConfiguracaoController::versaoChanged, this, versao);
    // Called once by hand, because versaoChanged comes only when load() finds a different version.
    // Until then a new controller shows the prefix alone.
    versao();
    connect(m_controller.get(), &ConfiguracaoController::itensMenuChanged, this,
            &ConfiguracaoPage::reconstruirMenu);
    // Covers a controller that was loaded before this page connected; with an empty menu it adds
    // no rows.
    reconstruirMenu();
    connect(m_voltar, &QToolButton::clicked, this, [this] { m_escopo.launch(sair()); });
}

ConfiguracaoPage::~ConfiguracaoPage() {
    // Runs before the members are destroyed, while what the coroutines use still exists.
    m_escopo.cancel();
}

void ConfiguracaoPage::reconstruirMenu() {
    for (LinhaMenuConfiguracao *linha : std::as_const(m_linhas)) {
        // A row may still be handling an event, so it is deleted only once control is back in the
        // event loop. Until then its own shared_ptr keeps its entry alive, even though the
        // controller has dropped the old list.
        linha->deleteLater();
    }
    m_linhas.clear();
    const auto &itens = m_controller->itensMenu();
    for (int i = 0; i < itens.size(); ++i) {
        auto *linha = new LinhaMenuConfiguracao(itens[i], this);
        // The index is captured by value. It stays right because the rows are rebuilt each time
        // the controller publishes a new list, so row i always belongs to entry i.
        connect(linha, &QAbstractButton::clicked, this, [this, i] { escolher(i); });
        m_menu->addWidget(linha);
        m_linhas << linha;
    }
}

void ConfiguracaoPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events come again whenever the page reappears. A second load() would replace the stores
    // and lose edits not yet saved.
    if (!m_iniciada) {
        m_iniciada = true;
        // After the first frame is drawn.
        QTimer::singleShot(0, this, [this] { m_escopo.launch(abrir()); });
    }
}

QCoro::Task<> ConfiguracaoPage::abrir() {
    // The local shared_ptr keeps the controller alive across the suspensions below.
    const std::shared_ptr<ConfiguracaoController> controller = m_controller;
    const Resultado<void> carregada = co_await m_escopo.capturar(controller->load());
    // Set on failure too: it marks that the load has ended, not that it worked.
    m_carregada = true;
    if (!carregada) {
        // After a failed load no child page is opened.
        co_await m_escopo.guard(ErrorDialog::show(this, carregada.mensagem()));
        co_return;
    }
    // Navigates directly, because load() has already selected the scale entry: escolher(0) would
    // get false from selecionar(0) and open nothing.
    co_await m_escopo.guard(mostrar(QString::fromLatin1(ConfiguracaoController::rotaBalanca),
                                    controller->balancaConfig()));
    if (const QString aviso = controller->avisoRegistrosIlegiveis(); !aviso.isEmpty()) {
        co_await m_escopo.guard(ErrorDialog::show(this, aviso));
    }
}

void ConfiguracaoPage::escolher(int indice) {
    // A click on the entry already selected ends here, so its page is not opened a second time
    // over the one in use.
    if (!m_controller->selecionar(indice)) {
        return;
    }
    const std::shared_ptr<ConfigItemMenuStore> item = m_controller->itensMenu().at(indice);
    m_escopo.launch(mostrar(item->rota(), item->store()));
}

// The parameters are taken by value because the coroutine may outlive the caller's objects; a
// reference could dangle after a suspension.
QCoro::Task<> ConfiguracaoPage::mostrar(QString rota, std::any store) {
    // Drops the request when the router is gone or another page has become the current one, so a
    // late click cannot navigate under a page that is not this one.
    if (!m_router || m_router->paginaAtual() != this) {
        co_return;
    }
    co_await m_escopo.guard(m_router->navegarFilho(std::move(rota), std::move(store)));
}

QCoro::Task<> ConfiguracaoPage::sair(bool fecharPrograma) {
    // Back and the close button share this flag: while one save runs, a second click on either
    // does nothing and the first choice stands. It is cleared once the save ends, so a failed one
    // can be tried again.
    if (m_saindo) {
        co_return;
    }
    m_saindo = true;
    const std::shared_ptr<ConfiguracaoController> controller = m_controller;
    // The lambda owns the controller as well, so the save does not depend on the page to keep it
    // alive.
    auto salvar = [controller](LoadingDialogController &) { return controller->save(); };
    // Not executarComCarregamento: the page may be leaving, and then no error dialog opens.
    const Resultado<void> salvo =
        co_await m_escopo.capturar(LoadingDialog::inProgress(this, mensagemSalvando, salvar));
    m_saindo = false;
    if (salvo && fecharPrograma) {
        // The kiosk wrapper sees this code and does not start Quilora again.
        QCoreApplication::exit(ModoQuiosque::codigoSaida);
        // exit() only asks the event loop to stop and then returns; without this co_return the
        // code below would also navigate to the start route.
        co_return;
    }
    if (salvo) {
        // Start-up runs again and the weighing loads the new settings.
        if (m_router) {
            co_await m_escopo.guard(m_router->navegar(QStringLiteral("/")));
        }
        co_return;
    }
    // A failed save leaves the page and its edits in place, and the message is shown only if the
    // page is still on screen.
    if (isVisible()) {
        co_await m_escopo.guard(ErrorDialog::show(this, salvo.mensagem()));
    }
}
