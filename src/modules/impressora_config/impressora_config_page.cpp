/*
 * Builds a settings form over a shared store and keeps the two in step in both directions. User
 * edits go from the widgets into the store; the store's change signals then call atualizar, which
 * writes the stored values back to the widgets and decides what is enabled or visible. A change of
 * connection type first swaps the block of connection fields, and only then refreshes. Loading,
 * choosing a device and the test print are coroutines launched in m_escopo, which the destructor
 * cancels, and their failures end in an error dialog.
 */
#include "impressora_config/impressora_config_page.h"

#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "dialogs/operacao_com_dialogos.h"
#include "impressora_config/dispositivos_pareados_widget.h"
#include "impressora_config/dispositivos_usb_widget.h"
#include "printer/printer_plugin_base.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "widgets/center_box.h"
#include "widgets/checkbox_form_field.h"
#include "widgets/info_widget.h"
#include "widgets/interruptor_form_field.h"
#include "widgets/title_form_widget.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the slider's range and by both conversions between position and column count, so the
// three cannot drift apart.
constexpr int divisoesColunas = 10;

// The modes offered: every one but the two a stored record may still carry.
QList<EnumPrinterMode> modosOferecidos() {
    QList<EnumPrinterMode> modos;
    for (const EnumPrinterMode &modo : EnumPrinterMode::values()) {
        if (modo != EnumPrinterMode::elgin && modo != EnumPrinterMode::pos) {
            modos << modo;
        }
    }
    return modos;
}

// Must name the same modes that modosOferecidos leaves out. A mode left out there but not listed
// here would not be found in the combo and would leave it blank; one offered but listed here would
// lock the combo as soon as it was chosen.
bool modoSomenteLeitura(EnumPrinterMode modo) {
    return modo == EnumPrinterMode::elgin || modo == EnumPrinterMode::pos;
}

// Every width other than 80 mm shares the narrow range, 32 to 42 columns. A new paper size would
// fall into it silently, here and in colunasMaximas.
int colunasMinimas(EnumTamanhoBobinaImpressora bobina) {
    return bobina == EnumTamanhoBobinaImpressora::bobina80MM ? 48 : 32;
}

int colunasMaximas(EnumTamanhoBobinaImpressora bobina) {
    return bobina == EnumTamanhoBobinaImpressora::bobina80MM ? 64 : 42;
}

// A radio row: a click anywhere on it chooses its option.
class LinhaRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint &ponto) const override { return rect().contains(ponto); }
};

QLabel *titulo(const QString &texto, QWidget *parent) {
    return new TitleFormWidget(texto, parent);
}

} // namespace

ImpressoraConfigPage::ImpressoraConfigPage(std::shared_ptr<ImpressoraConfigController> controller,
                                           std::shared_ptr<ImpressoraConfigStore> configuracao,
                                           QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_store(std::move(configuracao))
    , m_tipos(new QButtonGroup(this)) {
    // The members are tested, not the parameters, which were already moved from. Everything below
    // dereferences both pointers, so the check comes before any widget is built.
    if (!m_controller || !m_store) {
        throw AppException(QStringLiteral("ImpressoraConfigPage sem controller ou configuração."));
    }
    setObjectName(QStringLiteral("impressoraConfigPage"));

    auto *coluna = new QWidget;
    auto *layout = new QVBoxLayout(coluna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_infoInterna = new InfoWidget(QStringLiteral("Impressora interna conectada."), coluna);
    layout->addWidget(m_infoInterna);

    // Items 2 to 9: replaced by the note when a built-in printer is connected.
    m_itensConfiguracao = new QWidget(coluna);
    auto *itens = new QVBoxLayout(m_itensConfiguracao);
    itens->setContentsMargins(0, 0, 0, 0);
    itens->setSpacing(8);
    m_interruptor = new InterruptorFormField(QStringLiteral("Habilitar impressão"), coluna);
    m_interruptor->setObjectName(QStringLiteral("habilitarImpressao"));
    itens->addWidget(m_interruptor);

    // Each button's id is the value of its type. That lets idClicked be turned back into a type,
    // and lets atualizar find the row for the stored one. Only USB and network get a row; another
    // stored type is shown with both rows unchecked.
    m_tipos->setExclusive(true);
    for (const EnumPrinterType tipo :
         {EnumPrinterType(EnumPrinterType::usbSerial), EnumPrinterType(EnumPrinterType::network)}) {
        auto *radio = new LinhaRadio(tipo.displayText(), m_itensConfiguracao);
        radio->setObjectName(QStringLiteral("tipo_%1").arg(tipo.value()));
        m_tipos->addButton(radio, tipo.value());
        itens->addWidget(radio);
    }

    // An empty layout that holds the place between the type rows and the paper width.
    // reconstruirBloco puts the fields of the current type in it, so they keep their position
    // however often they are replaced.
    m_layoutBloco = new QVBoxLayout;
    m_layoutBloco->setContentsMargins(0, 0, 0, 0);
    itens->addLayout(m_layoutBloco);

    itens->addSpacing(8);
    itens->addWidget(titulo(QStringLiteral("Tamanho bobina"), m_itensConfiguracao));
    m_bobina = new QComboBox(m_itensConfiguracao);
    m_bobina->setObjectName(QStringLiteral("tamanhoBobina"));
    // The value travels as item data: the handler reads it back with itemData, and atualizar finds
    // the row with findData, so neither depends on the order of the items.
    for (const EnumTamanhoBobinaImpressora &bobina : EnumTamanhoBobinaImpressora::values()) {
        m_bobina->addItem(bobina.displayText(), bobina.value());
    }
    itens->addWidget(m_bobina);

    itens->addSpacing(8);
    itens->addWidget(titulo(QStringLiteral("Modo de compatibilidade"), m_itensConfiguracao));
    m_modo = new QComboBox(m_itensConfiguracao);
    m_modo->setObjectName(QStringLiteral("modoCompatibilidade"));
    for (const EnumPrinterMode &modo : modosOferecidos()) {
        m_modo->addItem(modo.displayText(), modo.value());
    }
    itens->addWidget(m_modo);
    m_notaModo = new QLabel(QStringLiteral("Utilize um dos modos de compatibilidade disponível "
                                           "caso tenha algum problema com a impressão."),
                            m_itensConfiguracao);
    m_notaModo->setObjectName(QStringLiteral("notaModo"));
    m_notaModo->setWordWrap(true);
    m_notaModo->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11pt;").arg(Theme::textoCinza.name()));
    itens->addWidget(m_notaModo);

    itens->addSpacing(8);
    itens->addWidget(titulo(QStringLiteral("Acentuação"), m_itensConfiguracao));
    m_acentuacao = new QComboBox(m_itensConfiguracao);
    m_acentuacao->setObjectName(QStringLiteral("acentuacao"));
    for (const EnumAcentuacao &acentuacao : EnumAcentuacao::values()) {
        m_acentuacao->addItem(acentuacao.displayText(), acentuacao.value());
    }
    itens->addWidget(m_acentuacao);
    layout->addWidget(m_itensConfiguracao);

    m_aumentarFonte = new CheckboxFormField(
        QStringLiteral("Aumentar fonte da impressão"), QString(), store().aumentarFonteImpressao(),
        [this](bool valor) {
            store().setAumentarFonteImpressao(valor);
            m_controller->setFormChanged(true);
        },
        coluna);
    m_aumentarFonte->setObjectName(QStringLiteral("aumentarFonte"));
    layout->addWidget(m_aumentarFonte);
    m_codigoBarras = new CheckboxFormField(
        QStringLiteral("Imprimir o código de barras na comanda"), QString(),
        store().imprimirCodigoBarras(),
        [this](bool valor) {
            store().setImprimirCodigoBarras(valor);
            m_controller->setFormChanged(true);
        },
        coluna);
    m_codigoBarras->setObjectName(QStringLiteral("imprimirCodigoBarras"));
    layout->addWidget(m_codigoBarras);
    m_consultarStatus = new CheckboxFormField(
        QStringLiteral("Consultar o papel da impressora antes de cada venda"),
        QStringLiteral("Desmarque se a impressora não responde à consulta de status."),
        store().consultarStatus(),
        [this](bool valor) {
            store().setConsultarStatus(valor);
            m_controller->setFormChanged(true);
        },
        coluna);
    m_consultarStatus->setObjectName(QStringLiteral("consultarStatus"));
    layout->addWidget(m_consultarStatus);

    // Kept outside m_itensConfiguracao because it comes after the ticket options, which stay
    // visible with a built-in printer. atualizar therefore has to hide this block separately.
    m_blocoColunas = new QWidget(coluna);
    auto *colunas = new QVBoxLayout(m_blocoColunas);
    colunas->setContentsMargins(0, 8, 0, 0);
    colunas->addWidget(titulo(QStringLiteral("Número de colunas"), m_blocoColunas));
    auto *linhaColunas = new QHBoxLayout;
    m_colunas = new QSlider(Qt::Horizontal, m_blocoColunas);
    m_colunas->setObjectName(QStringLiteral("numeroColunas"));
    // The slider holds positions, not columns: the same 0 to 10 serves both paper ranges, and
    // colunasNaPosicao turns a position into a count for the current paper.
    m_colunas->setRange(0, divisoesColunas);
    m_colunas->setPageStep(1);
    m_colunas->setTickPosition(QSlider::TicksBelow);
    m_colunas->setTickInterval(1);
    m_textoColunas = new QLabel(m_blocoColunas);
    m_textoColunas->setObjectName(QStringLiteral("textoColunas"));
    m_textoColunas->setMinimumWidth(32);
    linhaColunas->addWidget(m_colunas, 1);
    linhaColunas->addWidget(m_textoColunas);
    colunas->addLayout(linhaColunas);
    layout->addWidget(m_blocoColunas);

    layout->addSpacing(16);
    m_testar = new QPushButton(QStringLiteral("Testar comunicação"), coluna);
    m_testar->setObjectName(QStringLiteral("testarComunicacao"));
    layout->addWidget(m_testar, 0, Qt::AlignLeft);
    layout->addStretch(1);

    CenterBox::cartaoRolavel(this, coluna, QStringLiteral("Impressora"));

    // clicked comes from the user's press and not from setChecked, so the refresh in atualizar
    // does not come back through here. The same holds for idClicked on the group and activated on
    // the combos.
    connect(m_interruptor, &QAbstractButton::clicked, this, [this](bool ligado) {
        store().setImpressoraHabilitada(ligado);
        m_controller->setFormChanged(true);
    });
    // An id that matches no type leaves the store as it was. A real change of type comes back
    // through tipoComunicacaoImpressoraChanged, which rebuilds the connection block.
    connect(m_tipos, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto tipo = EnumPrinterType::getByValue(id)) {
            store().setTipoComunicacaoImpressora(*tipo);
        }
    });
    // The new paper starts at its own minimum, 48 or 32 columns, since the old count may lie
    // outside its range. The width is read from the combo before the store is touched: the refresh
    // caused by the column change still sees the old paper and puts the combo back to it until the
    // second call stores the new one.
    connect(m_bobina, &QComboBox::activated, this, [this](int indice) {
        const auto bobina =
            EnumTamanhoBobinaImpressora::getByValue(m_bobina->itemData(indice).toInt());
        if (!bobina) {
            return;
        }
        store().setNumeroColunas(colunasMinimas(*bobina));
        store().setTamanhoBobinaImpressora(*bobina);
    });
    // Looked up by the item's text, unlike the other combos, which use the item data. A text that
    // matches no mode is stored as desabilitado.
    connect(m_modo, &QComboBox::activated, this, [this](int indice) {
        store().setConfiguracao(EnumPrinterMode::getByText(m_modo->itemText(indice))
                                    .value_or(EnumPrinterMode::desabilitado));
    });
    connect(m_acentuacao, &QComboBox::activated, this, [this](int indice) {
        store().setAcentuacao(EnumAcentuacao::getByValue(m_acentuacao->itemData(indice).toInt())
                                  .value_or(EnumAcentuacao::semAcentos));
        m_controller->setFormChanged(true);
    });
    // valueChanged also fires when the value is set by code, which is why atualizar blocks the
    // slider's signals. The number beside the slider is not written here: it follows from the
    // store's change signal.
    connect(m_colunas, &QSlider::valueChanged, this, [this](int posicao) {
        store().setNumeroColunas(colunasNaPosicao(store().tamanhoBobinaImpressora(), posicao));
    });
    connect(m_testar, &QPushButton::clicked, this, [this] { m_escopo.launch(testar()); });

    // The braced list works only while these signals share one signature, as its type is deduced
    // from them. A signal with another argument list needs its own connect. One refresh covers
    // them all, since atualizar rereads the whole form.
    ImpressoraConfigStore *observada = m_store.get();
    for (auto sinal :
         {&ImpressoraConfigStore::impressoraHabilitadaChanged,
          &ImpressoraConfigStore::tamanhoBobinaImpressoraChanged,
          &ImpressoraConfigStore::numeroColunasChanged, &ImpressoraConfigStore::configuracaoChanged,
          &ImpressoraConfigStore::aumentarFonteImpressaoChanged,
          &ImpressoraConfigStore::imprimirCodigoBarrasChanged,
          &ImpressoraConfigStore::acentuacaoChanged, &ImpressoraConfigStore::consultarStatusChanged,
          &ImpressoraConfigStore::nomeImpressoraChanged}) {
        connect(observada, sinal, this, &ImpressoraConfigPage::atualizar);
    }
    // The order matters: atualizar fills and enables the fields of the current block, so the new
    // block has to exist first.
    connect(observada, &ImpressoraConfigStore::tipoComunicacaoImpressoraChanged, this, [this] {
        reconstruirBloco();
        atualizar();
    });
    reconstruirBloco();
    atualizar();
}

// The coroutines in the scope use this page and its widgets, so they are cancelled before any
// member is destroyed.
ImpressoraConfigPage::~ImpressoraConfigPage() {
    m_escopo.cancel();
}

// Spreads the ten steps evenly over the paper's range and rounds to a whole column. On 80 mm paper
// a step is 1.6 columns, so position 3 gives 48 + 4.8 = 52.8, rounded to 53; on narrow paper a
// step is exactly one column and position 3 gives 35. Dividing by a double keeps the fraction for
// qRound. Each of these counts converts back to its own position in atualizar, so the handle stays
// where the user put it.
int ImpressoraConfigPage::colunasNaPosicao(EnumTamanhoBobinaImpressora bobina, int posicao) {
    const int minimo = colunasMinimas(bobina);
    const int maximo = colunasMaximas(bobina);
    return qRound(minimo + posicao * (maximo - minimo) / double(divisoesColunas));
}

// Qt sends this event each time the page is shown again, for instance on returning to it. The flag
// is set before the load starts, so later showings do not reload over the user's edits.
void ImpressoraConfigPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_exibida) {
        // Loaded once shown, so that a failure has a window for its dialog.
        m_exibida = true;
        m_escopo.launch(carregar());
    }
}

// The local copy keeps the controller alive while the coroutine is suspended. A failed load also
// counts as ended: the flag is set and the form refreshed before the error dialog opens, so the
// page behind it already shows what the store holds.
QCoro::Task<> ImpressoraConfigPage::carregar() {
    const std::shared_ptr<ImpressoraConfigController> controller = m_controller;
    const Resultado<void> carregada = co_await m_escopo.capturar(controller->load(m_store));
    m_carregada = true;
    atualizar();
    if (!carregada) {
        co_await mostrarErro(carregada.erro());
    }
}

QCoro::Task<> ImpressoraConfigPage::mostrarErro(std::exception_ptr erro) {
    co_await m_escopo.guard(ErrorDialog::show(this, mensagemDoErro(erro)));
}

// Swaps the connection fields for those of the stored type. The old block is hidden at once, so
// that it is not seen beside the new one, but deleted only from the event loop, because one of its
// own events may still be running.
void ImpressoraConfigPage::reconstruirBloco() {
    if (m_bloco) {
        m_bloco->hide();
        m_bloco->deleteLater();
    }
    m_bloco = nullptr;
    // The old block goes later; its fields are no longer the page's.
    m_campoPortaUsb = nullptr;
    m_campoHost = nullptr;
    m_campoPortaRede = nullptr;
    m_tituloHost = nullptr;
    m_tituloPortaRede = nullptr;
    m_campoBluetooth = nullptr;
    m_tituloBluetooth = nullptr;
    // From the type itself: the derived isBluetooth/isUSB/isRede change after it is announced.
    QWidget *bloco = nullptr;
    const EnumPrinterType tipo = store().tipoComunicacaoImpressora();
    // A type with no branch here gets no block: the space stays empty and the field pointers stay
    // null, which the users of those pointers check for.
    if (tipo == EnumPrinterType::bluetooth) {
        bloco = blocoBluetooth();
    } else if (tipo == EnumPrinterType::usbSerial) {
        bloco = blocoUsb();
    } else if (tipo == EnumPrinterType::network) {
        bloco = blocoRede();
    }
    if (bloco) {
        m_bloco = bloco;
        m_layoutBloco->addWidget(bloco);
    }
}

// The field can be typed in or clicked, a click opening the list through eventFilter. atualizar
// enables or disables it but leaves its text alone, so code that changes the port must also set
// the text, as escolherPortaUsb does.
QWidget *ImpressoraConfigPage::blocoUsb() {
    auto *bloco = new QWidget(m_itensConfiguracao);
    bloco->setObjectName(QStringLiteral("blocoUsb"));
    auto *layout = new QVBoxLayout(bloco);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(titulo(QStringLiteral("Porta de comunicação"), bloco));
    m_campoPortaUsb = new QLineEdit(bloco);
    m_campoPortaUsb->setObjectName(QStringLiteral("portaComunicacao"));
    m_campoPortaUsb->setCursor(Qt::PointingHandCursor);
    const QString porta = store().portaComunicacao().value_or(QString());
    // Only the display is formatted; the store keeps the name as it was given. setText does not
    // emit textEdited, so the formatted form is not written back.
    if (!porta.isEmpty()) {
        m_campoPortaUsb->setText(ImpressoraConfigController::formatPrinterName(porta));
    }
    m_campoPortaUsb->installEventFilter(this);
    // Typed by hand: stored as typed, not formatted.
    connect(m_campoPortaUsb, &QLineEdit::textEdited, this,
            [this](const QString &texto) { store().setPortaComunicacao(texto); });
    layout->addWidget(m_campoPortaUsb);
    return bloco;
}

// Shows the single stored string "host:port" as two fields. The host gets two thirds of the width
// and the port one third.
QWidget *ImpressoraConfigPage::blocoRede() {
    auto *bloco = new QWidget(m_itensConfiguracao);
    bloco->setObjectName(QStringLiteral("blocoRede"));
    auto *linha = new QHBoxLayout(bloco);
    linha->setContentsMargins(0, 8, 0, 0);
    auto *esquerda = new QVBoxLayout;
    m_tituloHost = titulo(QString(), bloco);
    m_tituloHost->setObjectName(QStringLiteral("tituloServidor"));
    m_campoHost = new QLineEdit(bloco);
    m_campoHost->setObjectName(QStringLiteral("host"));
    esquerda->addWidget(m_tituloHost);
    esquerda->addWidget(m_campoHost);
    auto *direita = new QVBoxLayout;
    m_tituloPortaRede = titulo(QString(), bloco);
    m_tituloPortaRede->setObjectName(QStringLiteral("tituloPorta"));
    m_campoPortaRede = new QLineEdit(bloco);
    m_campoPortaRede->setObjectName(QStringLiteral("porta"));
    // Accepts digits or nothing, so the port can be cleared while typing. It restrains the user's
    // input but not setText, which shows a stored port as it is.
    m_campoPortaRede->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d*")), m_campoPortaRede));
    m_campoPortaRede->setInputMethodHints(Qt::ImhDigitsOnly);
    direita->addWidget(m_tituloPortaRede);
    direita->addWidget(m_campoPortaRede);
    auto *separador = new QLabel(QStringLiteral(":"), bloco);
    separador->setObjectName(QStringLiteral("separador"));
    linha->addLayout(esquerda, 2);
    linha->addWidget(separador, 0, Qt::AlignBottom);
    linha->addLayout(direita, 1);

    // "servidor:9100" becomes "servidor" and "9100". A value without a colon leaves both fields
    // empty, and anything after a second colon is not shown.
    const QString ip = store().ipComunicacao().value_or(QString());
    if (ip.contains(QLatin1Char(':'))) {
        m_campoHost->setText(ip.section(QLatin1Char(':'), 0, 0));
        m_campoPortaRede->setText(ip.section(QLatin1Char(':'), 1, 1));
    }
    connect(m_campoHost, &QLineEdit::textEdited, this,
            &ImpressoraConfigPage::escreverIpComunicacao);
    connect(m_campoPortaRede, &QLineEdit::textEdited, this,
            &ImpressoraConfigPage::escreverIpComunicacao);
    return bloco;
}

// Either field's edit rewrites the whole string, colon included, so that blocoRede can split it
// again. With the port cleared the store gets "servidor:", and with both cleared just ":".
void ImpressoraConfigPage::escreverIpComunicacao() {
    if (m_campoHost && m_campoPortaRede) {
        store().setIpComunicacao(m_campoHost->text() + QLatin1Char(':') + m_campoPortaRede->text());
    }
}

// Read-only, as the name comes from the chosen device: atualizar writes it from the store,
// together with the title, and a click opens the list of paired devices.
QWidget *ImpressoraConfigPage::blocoBluetooth() {
    auto *bloco = new QWidget(m_itensConfiguracao);
    bloco->setObjectName(QStringLiteral("blocoBluetooth"));
    auto *layout = new QVBoxLayout(bloco);
    layout->setContentsMargins(0, 8, 0, 0);
    m_tituloBluetooth = titulo(QString(), bloco);
    m_tituloBluetooth->setObjectName(QStringLiteral("tituloBluetooth"));
    m_campoBluetooth = new QLineEdit(bloco);
    m_campoBluetooth->setObjectName(QStringLiteral("nomeDispositivo"));
    m_campoBluetooth->setReadOnly(true);
    m_campoBluetooth->setCursor(Qt::PointingHandCursor);
    m_campoBluetooth->installEventFilter(this);
    layout->addWidget(m_tituloBluetooth);
    layout->addWidget(m_campoBluetooth);
    return bloco;
}

// Line edits have no clicked signal, so the release of the left button is watched instead. A
// filter also sees events meant for a disabled field, hence the isEnabled tests, and m_escolhendo
// stops a second list from opening over the first. Fields of a replaced block match neither
// pointer. The event is passed on, so the field still handles the click itself.
bool ImpressoraConfigPage::eventFilter(QObject *objeto, QEvent *evento) {
    if (evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(evento)->button() == Qt::LeftButton && !m_escolhendo) {
        if (objeto == m_campoPortaUsb.data() && m_campoPortaUsb->isEnabled()) {
            m_escopo.launch(escolherPortaUsb());
        } else if (objeto == m_campoBluetooth.data() && m_campoBluetooth->isEnabled()) {
            m_escopo.launch(escolherBluetooth());
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

// The one place where stored values reach the fixed widgets. It may run in the middle of an edit,
// after any observed change, so it must not write to the store.
void ImpressoraConfigPage::atualizar() {
    const ImpressoraConfigStore &s = store();
    const bool habilitada = s.impressoraHabilitada();
    const bool interna = PrinterPluginBase::hasInnerPrinter();
    m_infoInterna->setVisible(interna);
    m_itensConfiguracao->setVisible(!interna);
    m_blocoColunas->setVisible(!interna);

    m_interruptor->setChecked(habilitada);
    for (QAbstractButton *radio : m_tipos->buttons()) {
        radio->setEnabled(habilitada);
    }
    // button returns null for a type without a row. The group is made non-exclusive for a moment
    // because an exclusive one refuses to uncheck its current button, which would leave the
    // previous type looking selected.
    if (QAbstractButton *atual = m_tipos->button(s.tipoComunicacaoImpressora().value())) {
        atual->setChecked(true);
    } else {
        // Bluetooth or SDK: neither row is the current one.
        m_tipos->setExclusive(false);
        for (QAbstractButton *radio : m_tipos->buttons()) {
            radio->setChecked(false);
        }
        m_tipos->setExclusive(true);
    }

    if (m_campoPortaUsb) {
        m_campoPortaUsb->setEnabled(habilitada);
    }
    // blocoRede creates these four together and reconstruirBloco clears them together, so testing
    // one is enough.
    if (m_campoHost) {
        m_campoHost->setEnabled(habilitada);
        m_campoPortaRede->setEnabled(habilitada);
        m_tituloHost->setText(habilitada ? QStringLiteral("Servidor") : tituloDesabilitado);
        m_tituloPortaRede->setText(habilitada ? QStringLiteral("Porta") : QString());
    }
    if (m_campoBluetooth) {
        m_campoBluetooth->setEnabled(habilitada);
        m_campoBluetooth->setText(s.nomeImpressora());
        m_tituloBluetooth->setText(habilitada ? QStringLiteral("Nome do dispositivo")
                                              : tituloDesabilitado);
    }

    m_bobina->setEnabled(habilitada);
    m_bobina->setCurrentIndex(m_bobina->findData(s.tamanhoBobinaImpressora().value()));

    // A stored mode that is not offered is shown as desabilitado with the combo locked, while the
    // store keeps the real one. Choosing a USB port stores desabilitado, which unlocks the combo.
    const bool somenteLeitura = modoSomenteLeitura(s.configuracao());
    const EnumPrinterMode modoExibido =
        somenteLeitura ? EnumPrinterMode(EnumPrinterMode::desabilitado) : s.configuracao();
    m_modo->setEnabled(habilitada && !somenteLeitura);
    m_modo->setCurrentIndex(m_modo->findData(modoExibido.value()));
    m_notaModo->setVisible(habilitada && !interna);

    m_aumentarFonte->setValue(s.aumentarFonteImpressao());
    m_aumentarFonte->setEnabled(habilitada);
    m_codigoBarras->setValue(s.imprimirCodigoBarras());
    m_codigoBarras->setEnabled(habilitada);
    m_acentuacao->setEnabled(habilitada);
    m_acentuacao->setCurrentIndex(m_acentuacao->findData(s.acentuacao().value()));
    m_consultarStatus->setValue(s.consultarStatus());
    m_consultarStatus->setEnabled(habilitada);

    const EnumTamanhoBobinaImpressora bobina = s.tamanhoBobinaImpressora();
    const int minimo = colunasMinimas(bobina);
    const int maximo = colunasMaximas(bobina);
    // The inverse of colunasNaPosicao: 56 columns on 80 mm paper give 8 * 10 / 16 = 5, the middle.
    // A count outside the range is clamped to an end, so 32 columns on 80 mm paper, which works
    // out at -10, shows as position 0.
    const int posicao =
        std::clamp(qRound((s.numeroColunas() - minimo) * divisoesColunas / double(maximo - minimo)),
                   0, divisoesColunas);
    {
        // Showing the store's value must not write a rounded one back.
        const QSignalBlocker bloqueio(m_colunas);
        m_colunas->setValue(posicao);
    }
    m_colunas->setEnabled(habilitada);
    // The tooltip tells the count of the slider's position, the label the stored one, and they can
    // differ: 49 columns on 80 mm paper round to position 1, which stands for 50.
    m_colunas->setToolTip(QString::number(colunasNaPosicao(bobina, posicao)));
    m_textoColunas->setText(QString::number(s.numeroColunas()));
}

// Searches the ports behind a loading dialog, then offers the list; a failed search skips the list
// and carries its error on. Both stages turn failures into results, so there is one place below to
// reset the flag and report.
QCoro::Task<> ImpressoraConfigPage::escolherPortaUsb() {
    m_escolhendo = true;
    const std::shared_ptr<ImpressoraConfigController> controller = m_controller;
    auto carregarPortas = [controller](LoadingDialogController &) {
        return controller->carregarDispositivosPareados();
    };
    const Resultado<void> carregadas = co_await m_escopo.capturar(
        LoadingDialog::inProgress(this, mensagemCarregandoPortas, carregarPortas));
    // The list opens only on the devices found.
    const Resultado<std::optional<QString>> escolha =
        carregadas ? co_await m_escopo.capturar(DispositivosUsbWidget::escolher(this, controller))
                   : Resultado<std::optional<QString>>::falhou(carregadas.erro());
    // Reset before the error dialog and on failure too; left set, it would make eventFilter ignore
    // later clicks on the field.
    m_escolhendo = false;
    if (!escolha) {
        co_await mostrarErro(escolha.erro());
        co_return;
    }
    // A list closed without a choice, or a blank name, changes nothing. Trimming serves only this
    // test; the name is stored as chosen.
    if (const std::optional<QString> &escolhida = *escolha;
        escolhida && !escolhida->trimmed().isEmpty()) {
        store().setPortaComunicacao(*escolhida);
        // The block may have been replaced while the list was open, which leaves this pointer
        // null. The store is updated either way.
        if (m_campoPortaUsb) {
            m_campoPortaUsb->setText(ImpressoraConfigController::formatPrinterName(*escolhida));
        }
        // Choosing a port also turns printing on and drops the compatibility mode picked before.
        store().setImpressoraHabilitada(true);
        store().setConfiguracao(EnumPrinterMode::desabilitado);
    }
}

// The steps live in escolherEntrePareados so that one capture covers them all: whichever fails,
// the flag is reset here before the error is shown.
QCoro::Task<> ImpressoraConfigPage::escolherBluetooth() {
    m_escolhendo = true;
    const std::shared_ptr<ImpressoraConfigController> controller = m_controller;
    const Resultado<void> escolhido = co_await m_escopo.capturar(escolherEntrePareados(controller));
    m_escolhendo = false;
    if (!escolhido) {
        co_await mostrarErro(escolhido.erro());
    }
}

QCoro::Task<> ImpressoraConfigPage::escolherEntrePareados(
    std::shared_ptr<ImpressoraConfigController> controller) {
    // Noted before the dialog, since the choice is made on the store itself and the old serial
    // could not be told afterwards. Going from no serial to one also counts as a change.
    const std::optional<QString> antes = store().serialImpressora();
    // A failed search leaves the coroutine here, so neither the device list nor the disconnection
    // below is reached.
    co_await m_escopo.guard(controller->carregarDispositivosPareados());
    co_await m_escopo.guard(DispositivosPareadosWidget::exibir(this, controller));
    atualizar();
    // Another device was chosen: the connection to the old one is of no more use.
    if (store().serialImpressora() != antes) {
        co_await m_escopo.guard(controller->desconectarDispositivo());
    }
}

// Prints through the controller and shows a failure in a dialog over this page.
QCoro::Task<> ImpressoraConfigPage::testar() {
    const std::shared_ptr<ImpressoraConfigController> controller = m_controller;
    // The button stays enabled; a second press while a ticket is on its way prints nothing.
    if (controller->imprimindo()) {
        co_return;
    }
    co_await capturarMostrandoErro(m_escopo, this, controller->imprimirTeste());
}
