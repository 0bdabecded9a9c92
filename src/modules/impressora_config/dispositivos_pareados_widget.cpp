/*
 * Shows the controller's paired devices in a modal dialog and copies the one clicked into the
 * printer settings being edited. The controller owns the list and the loading flag; its two
 * signals lead to redesenhar, which rebuilds the rows and decides what is visible. A click passes
 * its row number to escolher, which writes to the controller's record and closes the dialog, so
 * exibir has no value to return. Setting up Bluetooth runs as a coroutine in m_escopo while the
 * dialog stays open.
 */
#include "impressora_config/dispositivos_pareados_widget.h"

#include "dialogs/loading_dialog.h"
#include "dialogs/operacao_com_dialogos.h"
#include "theme/theme.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A device's row: its name, and its address beneath when it has one.
QWidget *linhaDispositivo(const ImpressoraConfigStore &dispositivo, QWidget *parent) {
    auto *linha = new QWidget(parent);
    auto *layout = new QVBoxLayout(linha);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(2);
    auto *nome = new QLabel(dispositivo.nomeImpressora(), linha);
    nome->setObjectName(QStringLiteral("nome"));
    nome->setStyleSheet(QStringLiteral("font-size: 13pt; background: transparent;"));
    layout->addWidget(nome);
    // A missing serial and an empty one look the same: the row then has the name only.
    const QString serial = dispositivo.serialImpressora().value_or(QString());
    if (!serial.isEmpty()) {
        auto *endereco = new QLabel(serial, linha);
        endereco->setObjectName(QStringLiteral("serial"));
        endereco->setStyleSheet(
            QStringLiteral("color: %1; font-size: 11pt; background: transparent;")
                .arg(Theme::textoCinza.name()));
        layout->addWidget(endereco);
    }
    // Lets clicks pass through the row to the list beneath; otherwise the widget would receive
    // them and itemClicked might not fire.
    linha->setAttribute(Qt::WA_TransparentForMouseEvents);
    return linha;
}

} // namespace

DispositivosPareadosWidget::DispositivosPareadosWidget(
    QWidget *parent, std::shared_ptr<ImpressoraConfigController> controller)
    : DialogoModal(parent)
    , m_controller(std::move(controller))
    , m_progresso(new IndicadorProgresso(cartao()))
    , m_lista(new QListWidget(cartao()))
    , m_vazio(new QLabel(QStringLiteral("Nenhum dispositivo encontrado."), cartao())) {
    setObjectName(QStringLiteral("dispositivosPareadosDialog"));
    definirTitulo(QStringLiteral("Dispositivos pareados"));
    m_lista->setObjectName(QStringLiteral("listaDispositivos"));
    m_lista->setFixedWidth(300);
    m_lista->setMinimumHeight(240);
    m_lista->setCursor(Qt::PointingHandCursor);
    m_vazio->setObjectName(QStringLiteral("mensagem"));
    m_vazio->setFixedWidth(300);
    m_vazio->setWordWrap(true);
    m_vazio->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14pt;").arg(Theme::textoCinza.name()));
    conteudo()->addWidget(m_progresso, 0, Qt::AlignCenter);
    conteudo()->addWidget(m_lista);
    conteudo()->addWidget(m_vazio);

    // The row number doubles as the index into dispositivosPareados(), which holds because
    // redesenhar adds one item per device in the same order.
    connect(m_lista, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { escolher(m_lista->row(item)); });
    connect(adicionarBotaoTexto(QStringLiteral("CONFIGURAR BLUETOOTH")), &QPushButton::clicked,
            this, [this] { m_escopo.launch(configurarBluetooth()); });
    connect(adicionarBotaoTexto(QStringLiteral("CANCELAR")), &QPushButton::clicked, this,
            [this] { done(QDialog::Rejected); });
    manterRotulosInteiros();
    connect(m_controller.get(), &ImpressoraConfigController::dispositivosPareadosChanged, this,
            &DispositivosPareadosWidget::redesenhar);
    connect(m_controller.get(), &ImpressoraConfigController::isLoadingChanged, this,
            &DispositivosPareadosWidget::redesenhar);
    // The signals report later changes only, so what the controller already holds is drawn here.
    redesenhar();
}

QCoro::Task<>
DispositivosPareadosWidget::exibir(QWidget *parent,
                                   std::shared_ptr<ImpressoraConfigController> controller) {
    // The parent owns the dialog and may destroy it while this coroutine waits; the QPointer then
    // turns null and deleteLater is skipped.
    QPointer<DispositivosPareadosWidget> dialogo =
        new DispositivosPareadosWidget(parent, std::move(controller));
    co_await exibirEAguardar(dialogo);
    if (dialogo) {
        dialogo->deleteLater();
    }
}

void DispositivosPareadosWidget::redesenhar() {
    // Removes the items along with their row widgets, so each call starts from an empty list and
    // adds no duplicates.
    m_lista->clear();
    const bool carregando = m_controller->isLoading();
    const QList<std::shared_ptr<ImpressoraConfigStore>> &dispositivos =
        m_controller->dispositivosPareados();
    for (const std::shared_ptr<ImpressoraConfigStore> &dispositivo : dispositivos) {
        auto *item = new QListWidgetItem(m_lista);
        QWidget *linha = linhaDispositivo(*dispositivo, m_lista);
        // The item has no text of its own, so the row takes its height from the widget's hint.
        item->setSizeHint(linha->sizeHint());
        m_lista->setItemWidget(item, linha);
    }
    // Exactly one of the three is visible. While loading with 3 known devices, only the progress
    // shows; once loading ends, 3 devices show the list and 0 show the message.
    m_progresso->setVisible(carregando);
    m_lista->setVisible(!carregando && !dispositivos.isEmpty());
    m_vazio->setVisible(!carregando && dispositivos.isEmpty());
}

void DispositivosPareadosWidget::escolher(int indice) {
    const QList<std::shared_ptr<ImpressoraConfigStore>> &dispositivos =
        m_controller->dispositivosPareados();
    // An index that matches no device, such as -1, changes nothing and leaves the dialog open.
    if (indice < 0 || indice >= dispositivos.size()) {
        return;
    }
    const ImpressoraConfigStore &dispositivo = *dispositivos.at(indice);
    // This is the controller's own record, not a copy, so the setters below take effect at once
    // without a further save step in this dialog.
    ImpressoraConfigStore &editada = *m_controller->impressoraConfig();
    // Columns and paper width stay as the installer set them.
    editada.setNomeImpressora(dispositivo.nomeImpressora());
    // A device without a serial clears the previous printer's one, so the old address does not
    // remain beside the new name.
    editada.setSerialImpressora(dispositivo.serialImpressora().value_or(QString()));
    editada.setImpressoraHabilitada(true);
    editada.setIsElginMiniPdv(dispositivo.isElginMiniPdv());
    editada.setConfiguracao(dispositivo.configuracao());
    done(QDialog::Accepted);
}

QCoro::Task<> DispositivosPareadosWidget::configurarBluetooth() {
    // The coroutine keeps its own reference, so the controller stays alive while the call is
    // suspended even if the dialog goes away.
    const std::shared_ptr<ImpressoraConfigController> controller = m_controller;
    co_await capturarMostrandoErro(m_escopo, this, controller->configurarBluetooth());
}
