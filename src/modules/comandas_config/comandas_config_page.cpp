/*
 * Builds the comanda settings page and keeps its widgets in step with the store. Edits go one way:
 * a widget calls the controller, the controller changes the store, and the store's change signals
 * bring `atualizar` or `definirItens` back to redraw. The item list follows the same path, so a
 * row that is dragged or removed only emits its index and waits to be rebuilt. Drag handles report
 * gaps rather than rows: with n items the gaps run from 0, above the first, to n, below the last.
 */
#include "comandas_config/comandas_config_page.h"

#include "theme/theme.h"
#include "utils/app_exception.h"
#include "widgets/center_box.h"
#include "widgets/checkbox_form_field.h"
#include "widgets/icones.h"
#include "widgets/info_widget.h"
#include "widgets/title_form_widget.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *textoCinza(const QString &texto, QWidget *parent) {
    auto *rotulo = new QLabel(texto, parent);
    rotulo->setWordWrap(true);
    rotulo->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; background: transparent;")
                              .arg(Theme::textoCinza.name()));
    return rotulo;
}

// A radio row: a click anywhere on it chooses its option.
class LinhaOpcao : public QWidget {
public:
    LinhaOpcao(QRadioButton *radio, const QString &titulo, const QString &descricao,
               QWidget *parent)
        : QWidget(parent)
        , m_radio(radio) {
        setCursor(Qt::PointingHandCursor);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto *rotulo = new QLabel(titulo, this);
        rotulo->setObjectName(QStringLiteral("titulo"));
        QFont fonte(Theme::familiaFonte());
        fonte.setPointSize(14);
        rotulo->setFont(fonte);
        auto *detalhe = textoCinza(descricao, this);
        detalhe->setObjectName(QStringLiteral("descricao"));
        textos->addWidget(rotulo);
        textos->addWidget(detalhe);
        auto *linha = new QHBoxLayout(this);
        linha->setContentsMargins(16, 8, 24, 8);
        linha->setSpacing(16);
        // The page creates the radio without a parent; the row takes ownership here.
        radio->setParent(this);
        linha->addWidget(radio, 0, Qt::AlignVCenter);
        linha->addLayout(textos, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Releasing outside the row cancels the choice, as with a normal button. Clicks on the two
        // labels count too, since a plain QLabel ignores mouse events and Qt passes them on to the
        // row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // It has to be `click` and not `setChecked`: the group's `idClicked`, which tells the
            // controller, isn't emitted for a change made in code.
            m_radio->click();
            event->accept();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    QRadioButton *m_radio;
};

} // namespace

AlcaArraste::AlcaArraste(int indice, QWidget *lista, QWidget *parent)
    : QLabel(parent)
    , m_indice(indice)
    , m_lista(lista) {
    setObjectName(QStringLiteral("alcaArraste"));
    setPixmap(Icones::arrastar(Theme::textoCinza).pixmap(24, 24));
    setFixedSize(32, 32);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::OpenHandCursor);
}

int AlcaArraste::lacunaEm(const QPointF &global) const {
    // The cast is unchecked, so `m_lista` must really be a ListaItensComanda; `definirItens`
    // passes itself. Global coordinates are the common ground between the handle, which gets the
    // mouse events, and the list, which knows the rows.
    auto *lista = static_cast<ListaItensComanda *>(m_lista);
    return lista->lacunaEm(lista->mapFromGlobal(global.toPoint()).y());
}

void AlcaArraste::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Moves and releases count as a drag only after a left press on this same handle.
    m_arrastando = true;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void AlcaArraste::mouseMoveEvent(QMouseEvent *event) {
    if (!m_arrastando) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // Qt keeps sending moves to the handle that was pressed even when the cursor leaves it, so the
    // gap can be followed over the whole list.
    Q_EMIT arrastando(m_indice, lacunaEm(event->globalPosition()));
    event->accept();
}

void AlcaArraste::mouseReleaseEvent(QMouseEvent *event) {
    // Letting go of another button in the middle of a drag doesn't end it.
    if (!m_arrastando || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    m_arrastando = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
    // The list rebuilds its rows on the move: this handle may go away.
    Q_EMIT soltou(m_indice, lacunaEm(event->globalPosition()));
}

ListaItensComanda::ListaItensComanda(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("listaItens"));
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(0);
}

void ListaItensComanda::definirItens(const QStringList &itens) {
    // The call may come from a signal of one of these very rows: a click on its remove button goes
    // through the controller and the store and ends here. The rows are therefore hidden at once
    // but deleted later, when that signal has finished.
    for (QWidget *linha : std::as_const(m_linhas)) {
        linha->hide();
        linha->deleteLater();
    }
    m_linhas.clear();
    // The marked gap was counted on the old rows, so it is dropped with them.
    m_lacunaArraste = -1;
    for (int i = 0; i < itens.size(); ++i) {
        auto *linha = new QWidget(this);
        linha->setObjectName(QStringLiteral("linhaItem"));
        auto *layout = new QHBoxLayout(linha);
        layout->setContentsMargins(8, 2, 8, 2);
        auto *alca = new AlcaArraste(i, this, linha);
        auto *texto = new QLabel(itens[i], linha);
        texto->setObjectName(QStringLiteral("textoItem"));
        auto *remover = new QToolButton(linha);
        remover->setObjectName(QStringLiteral("remover"));
        remover->setIcon(Icones::fechar(Theme::textoCinza));
        remover->setAutoRaise(true);
        remover->setToolTip(QStringLiteral("Remover"));
        remover->setAccessibleName(QStringLiteral("Remover"));
        remover->setCursor(Qt::PointingHandCursor);
        layout->addWidget(alca);
        layout->addWidget(texto, 1);
        layout->addWidget(remover);
        // The index is fixed when the row is made. It stays right because the rows are all rebuilt
        // when the store reports a change of items.
        connect(remover, &QToolButton::clicked, this, [this, i] { Q_EMIT this->remover(i); });
        connect(alca, &AlcaArraste::arrastando, this, [this](int, int lacuna) {
            m_lacunaArraste = lacuna;
            update();
        });
        connect(alca, &AlcaArraste::soltou, this, [this](int de, int lacuna) {
            // The marker is cleared here and not left to the rebuild, since a drop that keeps the
            // order doesn't change the store and so brings no rebuild.
            m_lacunaArraste = -1;
            update();
            Q_EMIT mover(de, lacuna);
        });
        m_layout->addWidget(linha);
        m_linhas << linha;
    }
    updateGeometry();
}

// Gap n lies at the top of row n, and the one after the last row at that row's bottom. With three
// rows 40 high starting at y 4, gap 1 is at 44 and gap 3 at 123.
int ListaItensComanda::yDaLacuna(int lacuna) const {
    if (m_linhas.isEmpty()) {
        return 0;
    }
    if (lacuna >= m_linhas.size()) {
        return m_linhas.last()->geometry().bottom();
    }
    return m_linhas.at(std::max(0, lacuna))->geometry().top();
}

// Counts the rows whose middle lies above `y`. With three rows 40 high starting at y 4, the
// middles are 23, 63 and 103: y 70 gives gap 2, a point above the list gives 0 and one below it
// gives 3. The result thus stays within what `moverItem` accepts.
int ListaItensComanda::lacunaEm(int y) const {
    int lacuna = 0;
    for (QWidget *linha : m_linhas) {
        if (y > linha->geometry().center().y()) {
            ++lacuna;
        }
    }
    return lacuna;
}

void ListaItensComanda::paintEvent(QPaintEvent *) {
    if (m_lacunaArraste < 0) {
        return;
    }
    QPainter p(this);
    // Starting one pixel higher centres the three-pixel bar on the boundary.
    p.fillRect(QRect(0, yDaLacuna(m_lacunaArraste) - 1, width(), 3), Theme::primaria);
}

ComandasConfigPage::ComandasConfigPage(std::shared_ptr<ComandasConfigController> controller,
                                       std::shared_ptr<ComandasConfigStore> store, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_grupo(new QButtonGroup(this)) {
    if (!m_controller) {
        throw AppException(QStringLiteral("ComandasConfigPage sem controller."));
    }
    // `load` must come before the store is read: it replaces the controller's initial store, and
    // the raw pointer taken below has to be the one being edited. The controller's shared pointer
    // keeps that store alive.
    m_controller->load(std::move(store));
    setObjectName(QStringLiteral("comandasConfigPage"));
    ComandasConfigStore *comandas = m_controller->comandasConfig().get();

    auto *coluna = new QWidget;
    auto *layout = new QVBoxLayout(coluna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(
        new TitleFormWidget(QStringLiteral("Escolha o tipo de comanda utilizada"), coluna));
    m_grupo->setExclusive(true);
    for (const EnumTipoComanda &tipo : EnumTipoComanda::values()) {
        auto *radio = new QRadioButton;
        radio->setObjectName(QStringLiteral("opcao_%1").arg(tipo.value()));
        radio->setFocusPolicy(Qt::NoFocus);
        // The type's value serves as button id, which is how clicks, `opcao` and `atualizar` get
        // from a button to its type and back.
        m_grupo->addButton(radio, tipo.value());
        auto *linha = new LinhaOpcao(radio, tipo.displayText(), tipo.descricao(), coluna);
        linha->setObjectName(QStringLiteral("linhaOpcao_%1").arg(tipo.value()));
        // Rows are kept in the order of `EnumTipoComanda::values()`; `linhaOpcao` finds them by
        // that position.
        m_linhasOpcao << linha;
        layout->addWidget(linha);
    }
    // Only clicks arrive here. When `atualizar` checks a radio from the store, no `idClicked`
    // follows, so the two don't call each other in a loop.
    connect(m_grupo, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto tipo = EnumTipoComanda::getByValue(id)) {
            m_controller->setConfigComanda(*tipo);
        }
    });

    layout->addSpacing(8);
    layout->addWidget(new TitleFormWidget(QStringLiteral("Comunicação com o sistema"), coluna));
    m_enviar = new CheckboxFormField(
        QStringLiteral("Enviar atendimento para o sistema"),
        QStringLiteral("As comandas geradas serão enviadas para o módulo de mesas ou comandas do "
                       "sistemas como um novo atendimento."),
        comandas->enviarAtendimento(),
        [this](bool valor) { m_controller->setEnviarAtendimento(valor); }, coluna);
    m_enviar->setObjectName(QStringLiteral("enviarAtendimento"));
    layout->addWidget(m_enviar);

    m_nota = new InfoWidget(QStringLiteral("Atendimentos com \"comandas reutilizáveis\" "
                                           "obrigatoriamente são enviados para o sistema."),
                            coluna);
    layout->addWidget(m_nota);

    m_editor = new QWidget(coluna);
    m_editor->setObjectName(QStringLiteral("editorItens"));
    auto *editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 8, 0, 0);
    editor->setSpacing(8);
    editor->addWidget(
        new TitleFormWidget(QStringLiteral("Personalizar comanda impressa"), m_editor));
    editor->addWidget(
        textoCinza(QStringLiteral("Adicione os itens que serão impressos na comanda."), m_editor));
    auto *entrada = new QHBoxLayout;
    m_campoItem = new QLineEdit(m_editor);
    m_campoItem->setObjectName(QStringLiteral("campoItem"));
    m_campoItem->setPlaceholderText(QStringLiteral("Digite um item"));
    m_campoItem->setAccessibleName(QStringLiteral("Digite um item"));
    m_adicionar = new QPushButton(QStringLiteral("Adicionar à Comanda"), m_editor);
    m_adicionar->setObjectName(QStringLiteral("adicionar"));
    entrada->addWidget(m_campoItem, 1);
    entrada->addWidget(m_adicionar);
    editor->addLayout(entrada);
    m_lista = new ListaItensComanda(m_editor);
    editor->addWidget(m_lista);
    layout->addWidget(m_editor);
    layout->addStretch(1);
    connect(m_adicionar, &QPushButton::clicked, this, &ComandasConfigPage::adicionar);
    connect(m_campoItem, &QLineEdit::returnPressed, this, &ComandasConfigPage::adicionar);
    connect(m_lista, &ListaItensComanda::remover, this,
            [this](int i) { m_controller->removerItem(i); });
    // The list doesn't reorder its own rows; the new order shows once the store emits
    // `itensComandaChanged`.
    connect(m_lista, &ListaItensComanda::mover, this,
            [this](int de, int para) { m_controller->moverItem(de, para); });

    CenterBox::cartaoRolavel(this, coluna, QStringLiteral("Comandas"), true);

    // The derived values change after the type: both are watched.
    connect(comandas, &ComandasConfigStore::tipoChanged, this, &ComandasConfigPage::atualizar);
    connect(comandas, &ComandasConfigStore::isComandaImpressaChanged, this,
            &ComandasConfigPage::atualizar);
    connect(comandas, &ComandasConfigStore::isComandaReutilizavelChanged, this,
            &ComandasConfigPage::atualizar);
    connect(comandas, &ComandasConfigStore::enviarAtendimentoChanged, this,
            &ComandasConfigPage::atualizar);
    // Kept apart from `atualizar` so that changing the type or the sending flag doesn't rebuild
    // the rows. These connections belong to the store loaded above; giving the controller another
    // store later wouldn't move them.
    connect(comandas, &ComandasConfigStore::itensComandaChanged, this,
            [this] { m_lista->definirItens(m_controller->comandasConfig()->itensComanda()); });
    // The signals report later changes only, so the initial state is filled in by hand.
    m_lista->definirItens(comandas->itensComanda());
    atualizar();
}

QRadioButton *ComandasConfigPage::opcao(EnumTipoComanda tipo) const {
    return qobject_cast<QRadioButton *>(m_grupo->button(tipo.value()));
}

QWidget *ComandasConfigPage::linhaOpcao(EnumTipoComanda tipo) const {
    const int i = static_cast<int>(EnumTipoComanda::values().indexOf(tipo));
    // A type that isn't in the list gives index -1, for which `value` returns null instead of
    // failing.
    return m_linhasOpcao.value(i);
}

// Copies the store's state to the widgets. One change of type can run it several times through the
// signals watched, so it must give the same result however often it is called.
void ComandasConfigPage::atualizar() {
    const ComandasConfigStore &comandas = *m_controller->comandasConfig();
    // With no type stored yet, the radios are left as they are.
    if (comandas.tipo()) {
        if (QAbstractButton *radio = m_grupo->button(comandas.tipo()->value())) {
            radio->setChecked(true);
        }
    }
    m_enviar->setValue(comandas.enviarAtendimento());
    // When the comanda isn't printed, the sending flag is still shown but can't be edited.
    m_enviar->setEnabled(comandas.isComandaImpressa());
    m_nota->setVisible(comandas.isComandaReutilizavel());
    m_editor->setVisible(comandas.isComandaImpressa());
    m_campoItem->setEnabled(comandas.isComandaImpressa());
    m_adicionar->setEnabled(comandas.isComandaImpressa());
}

void ComandasConfigPage::adicionar() {
    // The field is cleared only when the item went in; an empty text is refused and changes
    // nothing.
    if (m_controller->adicionarItem(m_campoItem->text())) {
        m_campoItem->clear();
    }
}
