/*
 * Asks for a port name and returns it, or nothing, to the awaiting caller. The button and the
 * Enter key both lead to `confirmar`, which closes the dialog only once `validar` accepts the
 * text. The typed value travels through `m_informada`, which stays empty on every other way out.
 */
#include "balanca_config/informar_porta_dialog.h"

#include "theme/theme.h"
#include "utils/validators.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

InformarPortaDialog::InformarPortaDialog(QWidget *parent)
    : DialogoModal(parent)
    , m_porta(new QLineEdit(cartao()))
    , m_erro(new QLabel(cartao())) {
    setObjectName(QStringLiteral("informarPortaDialog"));
    cartao()->setMinimumWidth(420);
    definirTitulo(QStringLiteral("Informar porta"));

    auto *coluna = new QVBoxLayout;
    coluna->setSpacing(4);
    coluna->addWidget(new QLabel(QStringLiteral("Porta"), cartao()));
    m_porta->setObjectName(QStringLiteral("porta"));
    m_porta->setAccessibleName(QStringLiteral("Porta"));
    coluna->addWidget(m_porta);
    m_erro->setObjectName(QStringLiteral("erroPorta"));
    m_erro->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt;").arg(Theme::erro.name()));
    m_erro->setVisible(false);
    coluna->addWidget(m_erro);
    conteudo()->addLayout(coluna);

    m_cancelar = adicionarBotaoTexto(QStringLiteral("Cancelar"));
    m_confirmar = adicionarBotaoTexto(QStringLiteral("Confirmar"));
    connect(m_cancelar, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_confirmar, &QPushButton::clicked, this, &InformarPortaDialog::confirmar);
    connect(m_porta, &QLineEdit::returnPressed, this, &InformarPortaDialog::confirmar);
}

bool InformarPortaDialog::validar() {
    const std::optional<QString> mensagem = InputValidator::required(m_porta->text());
    // A text that passes also wipes the earlier message, so a corrected field leaves no old error
    // behind.
    m_erro->setText(mensagem.value_or(QString()));
    m_erro->setVisible(mensagem.has_value());
    return !mensagem;
}

void InformarPortaDialog::confirmar() {
    if (!validar()) {
        return;
    }
    // Stored before `done`, because closing is what lets the waiting coroutine go on and read it.
    // The text is kept exactly as typed, outer spaces included.
    m_informada = m_porta->text();
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<QString>>
InformarPortaDialog::informarPortaDeComunicacao(QWidget *context) {
    QPointer<InformarPortaDialog> dialogo = new InformarPortaDialog(context);
    co_await exibirEAguardar(dialogo);
    if (!dialogo) {
        co_return std::nullopt;
    }
    // Copied out while the dialog still exists. The result code isn't needed: a cancelled dialog
    // never set this value.
    const std::optional<QString> informada = dialogo->m_informada;
    dialogo->deleteLater();
    co_return informada;
}
