/*
 * Lets the user choose a printer port, from the controller's list or by typing it.
 * DispositivosUsbWidget lists the ports and opens PortaManualDialog on top of itself for manual
 * entry. Both routes put the port in m_resultado and then close the dialog as accepted, which lets
 * the waiting escolher return it. Cancelling gives an empty optional, and the printer settings are
 * not changed here. Refreshing asks the controller to load again, and the list follows through its
 * change signal.
 */
#include "impressora_config/dispositivos_usb_widget.h"

#include "dialogs/operacao_com_dialogos.h"
#include "theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PortaManualDialog::PortaManualDialog(QWidget *parent)
    : DialogoModal(parent)
    , m_campo(new QLineEdit(cartao())) {
    setObjectName(QStringLiteral("portaManualDialog"));
    definirTitulo(QStringLiteral("Digite o nome da porta"));
    m_campo->setObjectName(QStringLiteral("nomePorta"));
    m_campo->setPlaceholderText(QStringLiteral("Nome da porta"));
    m_campo->setAccessibleName(QStringLiteral("Nome da porta"));
    m_campo->setMinimumWidth(320);
    conteudo()->addWidget(m_campo);
    connect(adicionarBotaoTexto(QStringLiteral("CONFIRMAR")), &QPushButton::clicked, this,
            &QDialog::accept);
}

// Focus is set once the base class has handled the show, so the user can type the port without
// clicking the field.
void PortaManualDialog::showEvent(QShowEvent *event) {
    DialogoModal::showEvent(event);
    m_campo->setFocus();
}

// Gives the text exactly as typed, which may be empty; an empty optional means that the dialog was
// closed without confirming or was destroyed during the wait.
QCoro::Task<std::optional<QString>> PortaManualDialog::digitar(QWidget *parent) {
    QPointer<PortaManualDialog> dialogo = new PortaManualDialog(parent);
    const int resultado = co_await exibirEAguardar(dialogo);
    if (!dialogo) {
        co_return std::nullopt;
    }
    // Copied out of the field before the dialog is scheduled for deletion.
    const QString texto = dialogo->m_campo->text();
    dialogo->deleteLater();
    if (resultado != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return texto;
}

DispositivosUsbWidget::DispositivosUsbWidget(QWidget *parent,
                                             std::shared_ptr<ImpressoraConfigController> controller)
    : DialogoModal(parent)
    , m_controller(std::move(controller))
    , m_lista(new QListWidget(cartao()))
    , m_vazio(new QLabel(QStringLiteral("Nenhuma impressora conectada"), cartao())) {
    setObjectName(QStringLiteral("dispositivosUsbDialog"));
    cartao()->setMaximumWidth(860);
    definirTitulo(QStringLiteral("Impressoras USB conectadas"));
    m_lista->setObjectName(QStringLiteral("listaDispositivos"));
    m_lista->setFixedSize(500, 500);
    m_lista->setCursor(Qt::PointingHandCursor);
    m_vazio->setObjectName(QStringLiteral("mensagem"));
    m_vazio->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14pt;").arg(Theme::textoCinza.name()));
    conteudo()->addWidget(m_lista);
    conteudo()->addWidget(m_vazio);

    // The item's text is the port itself, so no lookup in the controller is needed. It is stored
    // before done(), because closing the dialog is what resumes escolher.
    connect(m_lista, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_resultado = item->text();
        done(QDialog::Accepted);
    });
    connect(adicionarBotaoTexto(QStringLiteral("INFORMAR PORTA MANUALMENTE")),
            &QPushButton::clicked, this, [this] { m_escopo.launch(informarManualmente()); });
    connect(adicionarBotaoTexto(QStringLiteral("ATUALIZAR")), &QPushButton::clicked, this,
            [this] { m_escopo.launch(atualizar()); });
    connect(adicionarBotaoTexto(QStringLiteral("CANCELAR")), &QPushButton::clicked, this,
            [this] { done(QDialog::Rejected); });
    // Three long labels in one row: none may be cut.
    manterRotulosInteiros();
    // Only the device list is followed, not the loading flag: atualizar covers the wait with a
    // loading dialog.
    connect(m_controller.get(), &ImpressoraConfigController::dispositivosPareadosChanged, this,
            &DispositivosUsbWidget::redesenhar);
    redesenhar();
}

QCoro::Task<std::optional<QString>>
DispositivosUsbWidget::escolher(QWidget *parent,
                                std::shared_ptr<ImpressoraConfigController> controller) {
    QPointer<DispositivosUsbWidget> dialogo =
        new DispositivosUsbWidget(parent, std::move(controller));
    const int resultado = co_await exibirEAguardar(dialogo);
    // A dialog destroyed along with its parent counts as a cancelled choice, and its m_resultado
    // can no longer be read.
    if (!dialogo) {
        co_return std::nullopt;
    }
    const std::optional<QString> escolhido = dialogo->m_resultado;
    dialogo->deleteLater();
    if (resultado != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return escolhido;
}

void DispositivosUsbWidget::redesenhar() {
    m_lista->clear();
    for (const std::shared_ptr<ImpressoraConfigStore> &dispositivo :
         m_controller->dispositivosPareados()) {
        m_lista->addItem(dispositivo->portaComunicacao().value_or(QString()));
    }
    // Counted after the refill, so the list and the message are never visible together.
    const bool vazio = m_lista->count() == 0;
    m_lista->setVisible(!vazio);
    m_vazio->setVisible(vazio);
}

QCoro::Task<> DispositivosUsbWidget::informarManualmente() {
    const std::optional<QString> porta = co_await m_escopo.guard(PortaManualDialog::digitar(this));
    // Cancelling, or confirming blanks only, leaves this dialog open for another choice. Trimming
    // serves the test alone: the port is kept as typed.
    if (porta && !porta->trimmed().isEmpty()) {
        m_resultado = *porta;
        done(QDialog::Accepted);
    }
}

QCoro::Task<> DispositivosUsbWidget::atualizar() {
    const std::shared_ptr<ImpressoraConfigController> controller = m_controller;
    // Captures the controller by value, so the load does not depend on this dialog's members.
    auto carregar = [controller](LoadingDialogController &) {
        return controller->carregarDispositivosPareados();
    };
    // Nothing is redrawn here; new rows appear when dispositivosPareadosChanged calls redesenhar.
    co_await executarComCarregamento(m_escopo, this, mensagemCarregando, carregar);
}
