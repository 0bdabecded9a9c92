/*
 * Builds the host and port form over a pairing record shared with whoever opened the page, and
 * runs a connection test on it. The first show copies the record into the fields; from then on
 * edits flow the other way, through textChanged. A test works on a snapshot of the record, and
 * m_escopo ties its waits to the life of the page.
 */
#include "servidor_config/servidor_config_page.h"

#include "dialogs/operacao_com_dialogos.h"
#include "dialogs/success_dialog.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "widgets/center_box.h"
#include "widgets/title_form_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServidorConfigPage::ServidorConfigPage(std::shared_ptr<ServidorConfigController> controller,
                                       std::shared_ptr<VinculacaoEntity> vinculacao,
                                       QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_vinculacao(std::move(vinculacao))
    , m_host(new QLineEdit)
    , m_porta(new QLineEdit)
    , m_testar(new QPushButton(QStringLiteral("Testar conexão"))) {
    // Checks the members, since the parameters have been moved from and are null by now.
    if (!m_controller || !m_vinculacao) {
        throw AppException(QStringLiteral("ServidorConfigPage sem controller ou vinculação."));
    }
    setObjectName(QStringLiteral("servidorConfigPage"));

    auto *barra = new QLabel(QStringLiteral("Servidor"), this);
    barra->setObjectName(QStringLiteral("barraSuperior"));
    barra->setFixedHeight(CenterBox::alturaBarraSuperior);
    barra->setContentsMargins(24, 0, 24, 0);
    barra->setFont(Theme::fontePx(22, QFont::Medium));

    auto *coluna = new QWidget;
    auto *layout = new QVBoxLayout(coluna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_host->setObjectName(QStringLiteral("host"));
    m_porta->setObjectName(QStringLiteral("porta"));
    m_testar->setObjectName(QStringLiteral("testarConexao"));
    layout->addWidget(new TitleFormWidget(QStringLiteral("* Servidor"), coluna));
    layout->addWidget(m_host);
    layout->addSpacing(8);
    layout->addWidget(new TitleFormWidget(QStringLiteral("* Porta"), coluna));
    layout->addWidget(m_porta);
    layout->addSpacing(16);
    layout->addWidget(m_testar, 0, Qt::AlignLeft);

    auto *box = new CenterBox(coluna, CenterBox::Config{QString(), 1000, BoxBehavior::cardDinamico,
                                                        QMargins(16, 16, 16, 16),
                                                        QMargins(24, 24, 24, 24), false});
    auto *pagina = new QVBoxLayout(this);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->setSpacing(0);
    pagina->addWidget(barra);
    pagina->addWidget(box, 1);

    // Every change goes into the record at once.
    connect(m_host, &QLineEdit::textChanged, this,
            [this](const QString &texto) { m_vinculacao->host = texto; });
    connect(m_porta, &QLineEdit::textChanged, this,
            [this](const QString &texto) { m_vinculacao->porta = texto; });
    connect(m_testar, &QPushButton::clicked, this, [this] { m_escopo.launch(testarConexao()); });
}

ServidorConfigPage::~ServidorConfigPage() {
    // Cancelled before members and child widgets are destroyed, so a suspended test cannot resume
    // into a half-destroyed page.
    m_escopo.cancel();
}

void ServidorConfigPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show fills the fields; showing the page again after hiding it leaves them as
    // they are.
    if (!m_preenchida) {
        m_preenchida = true;
        // Filling the fields writes the same values back: absent ones stay absent.
        const std::optional<QString> host = m_vinculacao->host;
        // Both values are copied before either setText, because the textChanged handlers overwrite
        // the record.
        const std::optional<QString> porta = m_vinculacao->porta;
        m_host->setText(host.value_or(QString()));
        m_porta->setText(porta.value_or(QString()));
        m_vinculacao->host = host;
        m_vinculacao->porta = porta;
    }
}

QCoro::Task<> ServidorConfigPage::testarConexao() {
    // The controller pointer and a copy of the record are taken before the wait, so later edits do
    // not reach a running test and the lambda needs nothing from the page.
    const std::shared_ptr<ServidorConfigController> controller = m_controller;
    const VinculacaoEntity vinculacao = *m_vinculacao;
    // Not a coroutine itself: it passes the record by value and returns the controller's task,
    // which therefore does not depend on the lambda's captures.
    auto testar = [controller, vinculacao](LoadingDialogController &) {
        return controller->testarConexao(vinculacao);
    };
    // A false result ends the method here, without the success dialog.
    if (!co_await executarComCarregamento(m_escopo, this, mensagemTestando, testar)) {
        co_return;
    }
    // Whatever the answer: the server was reached.
    co_await m_escopo.guard(SuccessDialog::show(this, mensagemSucesso));
}
