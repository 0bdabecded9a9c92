/*
 * Builds the scale settings form and keeps it in step with the BalancaConfigStore held by the
 * controller. A user's choice is written to the store, and the store's change signals bring the
 * combos and the checkbox back in line through atualizarSelecoes; values from detection or from a
 * port typed by hand appear by the same path. The controller's list signals refill the port, speed
 * and data bits combos. Tare, sleep and time limit are read once, at construction, and then only
 * written from field to store. Dialogs, detection and the communication test are coroutines
 * launched in m_escopo, which the destructor cancels.
 */
#include "balanca_config/balanca_config_page.h"

#include "balanca_config/balanca_detectada_dialog.h"
#include "balanca_config/informar_porta_dialog.h"
#include "balanca_config/opcoes_porta_dialog.h"
#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "dialogs/success_dialog.h"
#include "scale/deteccao_balanca.h"
#include "scale/serial_plugin.h"
#include "theme/theme.h"
#include "utils/format_utils.h"
#include "utils/input_formatters.h"
#include "utils/text_utils.h"
#include "widgets/center_box.h"
#include "widgets/checkbox_form_field.h"
#include "widgets/info_widget.h"
#include "widgets/line_edit_formatter.h"
#include "widgets/title_form_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The decimal mask, and an edit whose result would be longer than `maximo` characters is
// refused (the field keeps what it had).
class TaraFormatter : public TextInputFormatter {
public:
    explicit TaraFormatter(int maximo)
        : m_decimal(InputMasked::decimal())
        , m_maximo(maximo) {}

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) override {
        // The limit applies to the text after the mask, so characters the mask adds count too.
        // With a maximum of 5, a masked result of 5 characters is kept and one of 6 gives back
        // oldValue whole, not a shortened text.
        TextEditingValue formatado = m_decimal->formatEditUpdate(oldValue, newValue);
        return formatado.text.size() > m_maximo ? oldValue : formatado;
    }

private:
    std::unique_ptr<DecimalInputFormatter> m_decimal;
    int m_maximo;
};

QComboBox *novoCombo(const QString &nome, QWidget *parent) {
    // The items are added by the caller or by the preencher methods. Each item carries its stored
    // value as data, and the selection is made by that data, never by the text shown.
    auto *combo = new QComboBox(parent);
    combo->setObjectName(nome);
    combo->setAccessibleName(nome);
    combo->setMinimumHeight(40);
    return combo;
}

// Digits only; nine at most, so the number always fits.
QLineEdit *campoNumerico(const QString &nome, int valor, QWidget *parent) {
    auto *campo = new QLineEdit(QString::number(valor), parent);
    campo->setObjectName(nome);
    campo->setAccessibleName(nome);
    campo->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern also accepts an empty text, so the field can be cleared and the textEdited
    // handlers see it. The largest entry, 999999999, is below the int limit of 2147483647; a tenth
    // digit could pass it, and toInt would then return 0.
    campo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), campo));
    campo->setMinimumHeight(40);
    return campo;
}

void selecionarPorDado(QComboBox *combo, const QVariant &dado) {
    // Index -1 means nothing selected. It results from an invalid dado, used for a value the store
    // does not have, and also from findData when no item carries the value.
    combo->setCurrentIndex(dado.isValid() ? combo->findData(dado) : -1);
}

// The ports are listed before the loading dialog opens; the search runs under it.
QCoro::Task<DeteccaoBalanca::Resultado> procurarBalanca(QWidget *pagina) {
    // A failure to list the ports ends this task before a dialog opens; detectarBalanca receives
    // it through the same Resultado as a failure of the search itself.
    const QStringList portas = SerialPlugin::instance().listarPortasDisponiveis();
    // The list is captured by value, so the search works on the ports found at the start even if
    // one is plugged in or removed meanwhile.
    auto procurar = [portas](LoadingDialogController &) {
        return DeteccaoBalanca::detectar(portas);
    };
    // Awaited here rather than returned as a task, so that procurar stays alive in this
    // coroutine's frame until the dialog and the search have ended.
    co_return co_await LoadingDialog::inProgress(
        pagina, QStringLiteral("Procurando a balança em cada porta e velocidade..."), procurar);
}

} // namespace

BalancaConfigPage::BalancaConfigPage(std::shared_ptr<BalancaConfigController> controller,
                                     std::shared_ptr<BalancaConfigStore> store, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller)) {
    if (!m_controller || !store) {
        // Thrown from the constructor, so the destructor, which uses m_controller without a check,
        // does not run for a page that has none.
        throw AppException(QStringLiteral("BalancaConfigPage sem controller ou configuração."));
    }
    setObjectName(QStringLiteral("balancaConfigPage"));
    // load puts the store in the controller before it lists the ports, so after a failed listing
    // the controller already holds the store to edit. The failure is kept as text and shown once
    // the page is visible.
    if (const auto carregada = tentar([&] { m_controller->load(std::move(store)); }); !carregada) {
        // Without the port list the page still edits everything else.
        m_erroCarga = carregada.mensagem();
        // load stops at the first step that fails, and the ports come before the speeds and the
        // data bits. Without these two calls both combos would be empty after a failed port
        // listing.
        m_controller->carregarBaudRates();
        m_controller->carregarBits();
    }
    // Taken after load, because until then the controller holds its own fresh store. The
    // controller shares ownership of the store, so the plain pointer needs no release here.
    BalancaConfigStore *balanca = m_controller->balancaCheckoutConfig().get();

    auto *coluna = new QWidget;
    auto *layout = new QVBoxLayout(coluna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_modelo = novoCombo(QStringLiteral("Modelo"), coluna);
    for (const EnumModeloBalanca &modelo : EnumModeloBalanca::values()) {
        // The enum's number is the item's data: the activated handler turns it back into the enum
        // with getByValue, and atualizarSelecoes finds the item by it. The other enum combos work
        // the same way.
        m_modelo->addItem(modelo.displayText(), modelo.value());
    }
    layout->addWidget(new TitleFormWidget(QStringLiteral("Modelo"), coluna));
    layout->addWidget(m_modelo);

    m_porta = novoCombo(QStringLiteral("Porta"), coluna);
    layout->addSpacing(8);
    layout->addWidget(new TitleFormWidget(QStringLiteral("Porta"), coluna));
    layout->addWidget(m_porta);
    m_naoEncontrei = new QPushButton(textoNaoEncontrei, coluna);
    m_naoEncontrei->setObjectName(QStringLiteral("naoEncontrei"));
    m_naoEncontrei->setFlat(true);
    m_naoEncontrei->setCursor(Qt::PointingHandCursor);
    m_naoEncontrei->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none; "
                       "padding: 4px 0; text-align: left; font-size: 12pt; }")
            .arg(Theme::secundaria.name()));
    layout->addWidget(m_naoEncontrei, 0, Qt::AlignLeft);

    // The stored tare is formatted into the field before the mask is attached, so the mask sees
    // only later edits.
    m_tara = new QLineEdit(FormatUtils::numberFormat(balanca->tara()), coluna);
    m_tara->setObjectName(QStringLiteral("Tara"));
    m_tara->setAccessibleName(QStringLiteral("Tara"));
    m_tara->setInputMethodHints(Qt::ImhDigitsOnly);
    m_tara->setMinimumHeight(40);
    LineEditFormatter::anexar(m_tara, std::make_shared<TaraFormatter>(tamanhoMaximoTara));
    layout->addSpacing(8);
    layout->addWidget(new TitleFormWidget(QStringLiteral("Tara"), coluna));
    layout->addWidget(m_tara);
    auto *dica = new QLabel(textoDicaTara, coluna);
    dica->setObjectName(QStringLiteral("dicaTara"));
    dica->setWordWrap(true);
    dica->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11pt;").arg(Theme::textoCinza.name()));
    layout->addWidget(dica);

    m_baudRate = novoCombo(QStringLiteral("Velocidade de comunicação (baud rates)"), coluna);
    layout->addSpacing(8);
    layout->addWidget(
        new TitleFormWidget(QStringLiteral("Velocidade de comunicação (baud rates)"), coluna));
    layout->addWidget(m_baudRate);

    m_estabilizacao = novoCombo(QStringLiteral("Estabilização"), coluna);
    for (const EnumEstabilizacao &estabilizacao : EnumEstabilizacao::values()) {
        m_estabilizacao->addItem(estabilizacao.displayText(), estabilizacao.value());
    }
    layout->addSpacing(8);
    layout->addWidget(new TitleFormWidget(QStringLiteral("Estabilização"), coluna));
    layout->addWidget(m_estabilizacao);

    m_botaoAvancadas = new QToolButton(coluna);
    m_botaoAvancadas->setObjectName(QStringLiteral("configuracoesAvancadas"));
    m_botaoAvancadas->setText(QStringLiteral("Configurações avançadas"));
    m_botaoAvancadas->setCheckable(true);
    m_botaoAvancadas->setChecked(false);
    m_botaoAvancadas->setArrowType(Qt::RightArrow);
    m_botaoAvancadas->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_botaoAvancadas->setAutoRaise(true);
    m_botaoAvancadas->setCursor(Qt::PointingHandCursor);
    m_botaoAvancadas->setStyleSheet(
        QStringLiteral("QToolButton { font-size: 14pt; color: %1; background: transparent; "
                       "border: none; padding: 4px 0; }")
            .arg(Theme::texto.name()));
    layout->addSpacing(8);
    layout->addWidget(m_botaoAvancadas, 0, Qt::AlignLeft);

    m_avancadas = new QWidget(coluna);
    m_avancadas->setObjectName(QStringLiteral("secaoAvancadas"));
    auto *avancadas = new QVBoxLayout(m_avancadas);
    avancadas->setContentsMargins(16, 0, 0, 0);
    avancadas->setSpacing(8);
    m_bits = novoCombo(QStringLiteral("Bits"), m_avancadas);
    avancadas->addWidget(new TitleFormWidget(QStringLiteral("Bits"), m_avancadas));
    avancadas->addWidget(m_bits);
    m_parity = novoCombo(QStringLiteral("Parity"), m_avancadas);
    for (const EnumParity &parity : EnumParity::values()) {
        m_parity->addItem(parity.displayText(), parity.value());
    }
    avancadas->addWidget(new TitleFormWidget(QStringLiteral("Parity"), m_avancadas));
    avancadas->addWidget(m_parity);
    m_stopBits = novoCombo(QStringLiteral("Stop bits"), m_avancadas);
    for (const EnumStopBits &stopBits : EnumStopBits::values()) {
        m_stopBits->addItem(stopBits.displayText(), stopBits.value());
    }
    avancadas->addWidget(new TitleFormWidget(QStringLiteral("Stop bits"), m_avancadas));
    avancadas->addWidget(m_stopBits);
    m_sleep = campoNumerico(QStringLiteral("Sleep (ms)"), balanca->sleep(), m_avancadas);
    avancadas->addWidget(new TitleFormWidget(QStringLiteral("Sleep (ms)"), m_avancadas));
    avancadas->addWidget(m_sleep);
    m_tempoLimite =
        campoNumerico(QStringLiteral("Tempo limite (ms)"), balanca->tempoLimite(), m_avancadas);
    avancadas->addWidget(new TitleFormWidget(QStringLiteral("Tempo limite (ms)"), m_avancadas));
    avancadas->addWidget(m_tempoLimite);
    m_leituraContinua = new CheckboxFormField(
        balanca->leituraContinua(),
        [this](bool valor) {
            m_controller->balancaCheckoutConfig()->setLeituraContinua(valor);
            m_controller->setFormChanged(true);
        },
        {}, m_avancadas);
    m_leituraContinua->setObjectName(QStringLiteral("leituraContinua"));
    avancadas->addWidget(m_leituraContinua);
    // Hidden here to match the unchecked button. toggled is emitted only when the state changes,
    // so its handler would not hide the section at the start.
    m_avancadas->setVisible(false);
    layout->addWidget(m_avancadas);

    m_info = new InfoWidget(textoInfoTeste, coluna);
    layout->addSpacing(8);
    layout->addWidget(m_info);
    m_testar = new QPushButton(QStringLiteral("Testar comunicação"), coluna);
    m_testar->setObjectName(QStringLiteral("testarComunicacao"));
    m_testar->setMinimumHeight(44);
    m_detectar = new QPushButton(QStringLiteral("Detectar balança"), coluna);
    m_detectar->setObjectName(QStringLiteral("detectarBalanca"));
    m_detectar->setMinimumHeight(44);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(m_testar);
    botoes->addWidget(m_detectar);
    botoes->addStretch(1);
    layout->addLayout(botoes);
    layout->addStretch(1);

    CenterBox::cartaoRolavel(this, coluna, QStringLiteral("Balança"));

    // The lists were loaded before the controller's signals were connected, so the first fill is
    // done by hand. Each call ends in atualizarSelecoes, which touches every combo and the
    // checkbox; these calls must therefore stay after all the widgets are created.
    preencherPortas();
    preencherBaudRates();
    preencherBits();
    atualizarSelecoes();

    // The user's choices go into the store; `activated` comes only from the user.
    connect(m_modelo, &QComboBox::activated, this, [this](int indice) {
        m_controller->balancaCheckoutConfig()->setModeloBalanca(
            EnumModeloBalanca::getByValue(m_modelo->itemData(indice).toInt()));
        m_controller->setFormChanged(true);
    });
    connect(m_porta, &QComboBox::activated, this, [this](int indice) {
        // The data is the port's stored name, not its label. An unplugged port shown as "/dev/x
        // (desconectada)" still goes into the store as "/dev/x".
        m_controller->balancaCheckoutConfig()->setPorta(m_porta->itemData(indice).toString());
        m_controller->setFormChanged(true);
    });
    connect(m_baudRate, &QComboBox::activated, this, [this](int indice) {
        m_controller->balancaCheckoutConfig()->setBaudRate(m_baudRate->itemData(indice).toInt());
        m_controller->setFormChanged(true);
    });
    connect(m_estabilizacao, &QComboBox::activated, this, [this](int indice) {
        // The store always has a stabilization, unlike the model, parity and stop bits, which may
        // be unset. A number that matches no known value therefore changes nothing.
        if (const auto escolha =
                EnumEstabilizacao::getByValue(m_estabilizacao->itemData(indice).toInt())) {
            m_controller->balancaCheckoutConfig()->setEstabilizacao(*escolha);
            m_controller->setFormChanged(true);
        }
    });
    connect(m_bits, &QComboBox::activated, this, [this](int indice) {
        m_controller->balancaCheckoutConfig()->setBits(m_bits->itemData(indice).toInt());
        m_controller->setFormChanged(true);
    });
    connect(m_parity, &QComboBox::activated, this, [this](int indice) {
        m_controller->balancaCheckoutConfig()->setParity(
            EnumParity::getByValue(m_parity->itemData(indice).toInt()));
        m_controller->setFormChanged(true);
    });
    connect(m_stopBits, &QComboBox::activated, this, [this](int indice) {
        m_controller->balancaCheckoutConfig()->setStopBits(
            EnumStopBits::getByValue(m_stopBits->itemData(indice).toInt()));
        m_controller->setFormChanged(true);
    });
    // Read after the mask rewrote the field (it is attached first). A text that is no number
    // (the field emptied) leaves the tare as it was.
    connect(m_tara, &QLineEdit::textEdited, this, [this] {
        try {
            m_controller->balancaCheckoutConfig()->setTara(
                TextUtils::convertToDouble(m_tara->text()));
        } catch (const FormatoInvalidoException &) {
        }
    });
    connect(m_sleep, &QLineEdit::textEdited, this, [this](const QString &texto) {
        // Clearing the field stores sleepPadrao at once, while the field itself stays blank;
        // typing "250" passes through 2 and 25 before it stores 250. The time limit below follows
        // the same rule with its own default.
        m_controller->balancaCheckoutConfig()->setSleep(texto.isEmpty() ? sleepPadrao
                                                                        : texto.toInt());
    });
    connect(m_tempoLimite, &QLineEdit::textEdited, this, [this](const QString &texto) {
        m_controller->balancaCheckoutConfig()->setTempoLimite(texto.isEmpty() ? tempoLimitePadrao
                                                                              : texto.toInt());
    });
    connect(m_botaoAvancadas, &QToolButton::toggled, this, [this](bool aberta) {
        m_botaoAvancadas->setArrowType(aberta ? Qt::DownArrow : Qt::RightArrow);
        m_avancadas->setVisible(aberta);
    });
    // Launched in the page's scope rather than on its own, because the coroutine uses the page
    // again after each dialog and must not outlive it.
    connect(m_naoEncontrei, &QPushButton::clicked, this,
            [this] { m_escopo.launch(abrirOpcoes()); });
    connect(m_testar, &QPushButton::clicked, this,
            [this] { m_escopo.launch(testarComunicacao()); });
    connect(m_detectar, &QPushButton::clicked, this,
            [this] { m_escopo.launch(detectarBalanca()); });

    // A refresh can emit this twice: once when the old list is cleared and again when the new one
    // is complete. If the listing fails in between, the combo is left empty.
    connect(m_controller.get(), &BalancaConfigController::portasDisponiveisChanged, this,
            &BalancaConfigPage::preencherPortas);
    connect(m_controller.get(), &BalancaConfigController::baudRatesDisponiveisChanged, this,
            &BalancaConfigPage::preencherBaudRates);
    connect(m_controller.get(), &BalancaConfigController::bitsDisponiveisChanged, this,
            &BalancaConfigPage::preencherBits);
    // These signals must share one signature, since the loop holds them as member pointers of a
    // single type. A new store field shown in a combo or checkbox needs its signal here, or
    // changes made outside its widget will not appear.
    for (auto sinal :
         {&BalancaConfigStore::modeloBalancaChanged, &BalancaConfigStore::portaChanged,
          &BalancaConfigStore::baudRateChanged, &BalancaConfigStore::bitsChanged,
          &BalancaConfigStore::parityChanged, &BalancaConfigStore::stopBitsChanged,
          &BalancaConfigStore::leituraContinuaChanged, &BalancaConfigStore::estabilizacaoChanged}) {
        // atualizarSelecoes sets the combo indexes from code, which does not emit activated, so a
        // user's choice does not come back as a second write to the store.
        connect(balanca, sinal, this, &BalancaConfigPage::atualizarSelecoes);
    }
}

BalancaConfigPage::~BalancaConfigPage() {
    // The page's coroutines are cancelled first. cancelarTeste only records the failure and wakes
    // the test through the event loop, so the test resumes after this destructor has finished,
    // when the page can no longer be used.
    m_escopo.cancel();
    // A test still waiting for a plate ends now and closes its port.
    m_controller->cancelarTeste();
}

QString BalancaConfigPage::mensagemSucesso(double peso) {
    // The shortest form that still reads back as the same number, without an exponent and with a
    // point in any locale: 1.235 gives "1.235". A whole weight such as 2 gives "2", with no point,
    // and becomes "2.0" below.
    QString numero = QString::number(peso, 'f', QLocale::FloatingPointShortest);
    if (!numero.contains(QLatin1Char('.'))) {
        numero += QStringLiteral(".0");
    }
    return QStringLiteral("Comunicação realizada com sucesso!\nPeso: ") + numero;
}

void BalancaConfigPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_erroCarga.isEmpty()) {
        // exchange empties m_erroCarga as it hands the text over, so the load failure is reported
        // once and not again each time the page is shown.
        m_escopo.launch(mostrarErro(std::exchange(m_erroCarga, QString())));
    }
}

void BalancaConfigPage::preencherPortas() {
    m_porta->clear();
    QStringList vistas;
    for (const QString &porta : m_controller->portasDisponiveis()) {
        // A port listed twice gets one item, at its first position. findData returns the first
        // match, so a second item could never be shown as the selected one.
        if (!vistas.contains(porta)) {
            vistas << porta;
            m_porta->addItem(m_controller->rotuloDaPorta(porta), porta);
        }
    }
    // Clearing the combo loses the selection, and adding to an empty combo can select the first
    // item by itself. The store's port has to be selected again, or another port could look
    // chosen.
    atualizarSelecoes();
}

void BalancaConfigPage::preencherBaudRates() {
    m_baudRate->clear();
    for (const int baudRate : m_controller->baudRatesDisponiveis()) {
        m_baudRate->addItem(QString::number(baudRate), baudRate);
    }
    atualizarSelecoes();
}

void BalancaConfigPage::preencherBits() {
    m_bits->clear();
    for (const int bits : m_controller->bitsDisponiveis()) {
        m_bits->addItem(QString::number(bits), bits);
    }
    atualizarSelecoes();
}

void BalancaConfigPage::atualizarSelecoes() {
    const BalancaConfigStore &balanca = *m_controller->balancaCheckoutConfig();
    const std::optional<EnumModeloBalanca> modelo = balanca.modeloBalanca();
    // An unset model becomes an invalid QVariant, which selects nothing. Passing a number such as
    // 0 instead would search for it as if it were a model's value. Parity and stop bits are
    // handled alike.
    selecionarPorDado(m_modelo, modelo ? QVariant(modelo->value()) : QVariant());
    // A port typed by hand is not in the list until it is refreshed: it shows as the
    // placeholder.
    const QString porta = balanca.porta().value_or(QString());
    // With "COM7" in the store and only "COM1" in the list, findData gives -1 and the combo shows
    // the placeholder "COM7". Without a stored port both index and placeholder are empty, which
    // also removes an earlier placeholder.
    m_porta->setCurrentIndex(porta.isEmpty() ? -1 : m_porta->findData(porta));
    m_porta->setPlaceholderText(porta);
    selecionarPorDado(m_baudRate, balanca.baudRate());
    selecionarPorDado(m_bits, balanca.bits());
    const std::optional<EnumParity> parity = balanca.parity();
    selecionarPorDado(m_parity, parity ? QVariant(parity->value()) : QVariant());
    const std::optional<EnumStopBits> stopBits = balanca.stopBits();
    selecionarPorDado(m_stopBits, stopBits ? QVariant(stopBits->value()) : QVariant());
    m_leituraContinua->setValue(balanca.leituraContinua());
    selecionarPorDado(m_estabilizacao, balanca.estabilizacao().value());
}

QCoro::Task<> BalancaConfigPage::mostrarErro(QString mensagem) {
    // The message is a by-value parameter, so it lives in the coroutine's frame; a reference to
    // the temporary passed by showEvent would dangle once the dialog is awaited.
    co_await m_escopo.guard(ErrorDialog::show(this, std::move(mensagem)));
}

QCoro::Task<> BalancaConfigPage::abrirOpcoes() {
    // Empty when no option was chosen; it then equals neither option below and the coroutine ends
    // without a change.
    const std::optional<OpcoesPortaDialog::Opcao> opcao =
        co_await m_escopo.guard(OpcoesPortaDialog::escolher(this));
    if (opcao == OpcoesPortaDialog::Opcao::atualizarLista) {
        // The failure is turned into text first because co_await is not allowed inside a catch
        // block. On success the text is empty and the combo has already been refilled by the
        // controller's signal. On failure the list is empty, but the store keeps its port, shown
        // as the placeholder.
        const QString erro = tentar([this] { m_controller->carregarPortasSeriais(); }).mensagem();
        if (!erro.isEmpty()) {
            co_await mostrarErro(erro);
        }
    } else if (opcao == OpcoesPortaDialog::Opcao::informarManualmente) {
        const std::optional<QString> porta =
            co_await m_escopo.guard(InformarPortaDialog::informarPortaDeComunicacao(this));
        // A dismissed dialog and an empty text both keep the port the store had. A new one is not
        // added to the list; portaChanged makes the combo show it.
        if (porta && !porta->isEmpty()) {
            m_controller->balancaCheckoutConfig()->setPorta(*porta);
            m_controller->setFormChanged(true);
        }
    }
}

QCoro::Task<> BalancaConfigPage::detectarBalanca() {
    const Resultado<DeteccaoBalanca::Resultado> resultado =
        co_await m_escopo.capturar(procurarBalanca(this));
    if (!resultado || !resultado->balanca) {
        // Three cases share this message, and their order matters: a failed search has no value to
        // read, so it is tested first. Otherwise a reply that was not recognized is shown in its
        // own words, and only without one is the scale reported as not found.
        co_await mostrarErro(!resultado ? resultado.mensagem()
                             : resultado->respostaDesconhecida.isEmpty()
                                 ? DeteccaoBalanca::textoNaoEncontrada()
                                 : resultado->respostaDesconhecida);
        co_return;
    }
    const BalancaDetectada balanca = *resultado->balanca;
    const bool aplicar = co_await m_escopo.guard(BalancaDetectadaDialog::confirmar(this, balanca));
    if (!aplicar) {
        co_return;
    }
    // Nothing is written before the confirmation, so a refusal leaves the store and formChanged as
    // they were.
    BalancaConfigStore &store = *m_controller->balancaCheckoutConfig();
    store.setModeloBalanca(balanca.modelo);
    store.setPorta(balanca.porta);
    store.setBaudRate(balanca.baudRate);
    // The detection result used here brings no frame format, so 8 data bits, no parity and 1 stop
    // bit replace whatever was stored; old values would otherwise stay mixed with the detected
    // model, port and speed. Tare, stabilization, sleep and time limit are kept.
    store.setBits(8);
    store.setParity(EnumParity::none);
    store.setStopBits(EnumStopBits::one);
    store.setLeituraContinua(balanca.leituraContinua);
    m_controller->setFormChanged(true);
}

QCoro::Task<> BalancaConfigPage::testarComunicacao() {
    // A copy of the shared pointer, held by this frame and by the lambda, keeps the controller
    // alive while its testarLeitura is running.
    const std::shared_ptr<BalancaConfigController> controller = m_controller;
    // The dialog's "CANCELAR" ends a test that waits for a plate.
    auto testar = [controller](LoadingDialogController &dialogo) {
        dialogo.permitirCancelamento();
        // Connected before the test starts, so a cancel that comes while the port is still being
        // opened also reaches the controller. With the controller as the receiver, the connection
        // ends when either object is destroyed.
        QObject::connect(&dialogo, &LoadingDialogController::cancelamentoPedido, controller.get(),
                         &BalancaConfigController::cancelarTeste);
        return controller->testarLeitura();
    };
    // testarLeitura also fails through its task when the model, port, parity or stop bits are
    // missing, so that text arrives here and is shown like a communication error.
    const Resultado<double> peso =
        co_await m_escopo.capturar(LoadingDialog::inProgress(this, mensagemPesando, testar));
    if (peso) {
        co_await m_escopo.guard(SuccessDialog::show(this, mensagemSucesso(*peso)));
    } else if (!peso.falhouCom<TesteLeituraCancelado>()) {
        // A test the installer gave up has nothing to report.
        co_await mostrarErro(peso.mensagem());
    }
}
