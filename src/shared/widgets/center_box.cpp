/*
 * Lays out a title and a content widget in a centred column of limited width, and switches between
 * a rounded card and a bare column as the available width changes. The constructor builds the
 * widget tree once; atualizar() then does the restyling, at the end of construction and again on
 * each resize and show. The current look is kept in m_card, so style sheet and margins are
 * rewritten only when it flips.
 */
#include "center_box.h"

#include "theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// m_config is initialised before m_titulo, so the title must be read from it: the parameter has
// already been moved from. `content` is dereferenced below and must not be null.
CenterBox::CenterBox(QWidget *content, Config config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_content(content)
    , m_caixa(new QFrame(this))
    , m_titulo(new QLabel(m_config.title, m_caixa))
    , m_externo(new QVBoxLayout(this))
    , m_coluna(new QVBoxLayout(m_caixa)) {
    setObjectName(QStringLiteral("centerBox"));
    m_caixa->setObjectName(QStringLiteral("caixa"));
    m_caixa->setMaximumWidth(m_config.width);
    m_caixa->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_titulo->setObjectName(QStringLiteral("tituloCenterBox"));
    QFont fonte(Theme::familiaFonte());
    fonte.setPointSize(22);
    fonte.setWeight(QFont::Medium);
    m_titulo->setFont(fonte);
    m_titulo->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::texto.name()));
    m_titulo->setVisible(!m_config.title.isEmpty());

    m_coluna->setAlignment(Qt::AlignTop);
    m_coluna->addWidget(m_titulo);
    // The frame becomes the content's parent, so the content is deleted along with the box.
    m_content->setParent(m_caixa);
    m_coluna->addWidget(m_content);

    // The box takes the available width up to its own; what is left goes to both sides equally.
    auto *linha = new QHBoxLayout;
    linha->setSpacing(0);
    // Expanding beats Preferred: the sides only get what the box cannot take.
    linha->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    linha->addWidget(m_caixa);
    linha->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    m_externo->setSpacing(0);
    m_externo->addLayout(linha);
    // Takes the spare height below, so the box stays at the top instead of being stretched.
    m_externo->addStretch();
    atualizar();
}

void CenterBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    atualizar();
}

void CenterBox::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    atualizar();
}

void CenterBox::atualizar() {
    const int disponivel = width();
    // With cardDinamico and a box width of 1000, 1000 px available still gives the bare column and
    // 1001 px gives the card.
    const bool card = m_config.behavior == BoxBehavior::card || disponivel > m_config.width;
    // m_card starts false, so a first pass that comes out bare would look unchanged; the property
    // makes that pass apply its style and margins too.
    if (card != m_card || !m_caixa->property("aplicado").toBool()) {
        m_card = card;
        m_caixa->setProperty("aplicado", true);
        m_caixa->setStyleSheet(
            card ? QStringLiteral("#caixa { background-color: %1; border-radius: 12px; }")
                       .arg(Theme::superficie.name())
                 : QStringLiteral("#caixa { background: transparent; }"));
        m_externo->setContentsMargins(card ? m_config.margin : QMargins());
        m_coluna->setContentsMargins(card ? m_config.padding : QMargins());
    }
    const QMargins margens = m_externo->contentsMargins();
    if (m_config.fillHeight) {
        // Uses the margins just set: a 768 px window with 16 px margins gives 768 - 56 - 16 - 16 =
        // 680.
        const int alturaTela = window()->height();
        m_caixa->setMinimumHeight(
            qMax(0, alturaTela - alturaBarraSuperior - margens.top() - margens.bottom()));
    }
}

CenterBox *CenterBox::cartaoRolavel(QWidget *pagina, QWidget *content, const QString &title,
                                    bool fillHeight) {
    auto *box =
        new CenterBox(content, Config{title, 1000, BoxBehavior::card, QMargins(16, 16, 16, 16),
                                      QMargins(24, 24, 24, 24), fillHeight});
    auto *rolagem = new QScrollArea(pagina);
    rolagem->setObjectName(QStringLiteral("rolagem"));
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the box and, being resizable, gives it the viewport's
    // width, which atualizar() measures.
    rolagem->setWidget(box);
    auto *layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rolagem);
    return box;
}
