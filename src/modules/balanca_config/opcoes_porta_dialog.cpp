/*
 * Offers two port actions as clickable rows and returns the one chosen. Each row's click stores
 * its option in `m_escolhida` and then closes the dialog; `escolher` waits for the closing and
 * reads that field. Carrying the option out is left to the caller.
 */
#include "balanca_config/opcoes_porta_dialog.h"

#include "theme/theme.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One option: a full-width row of text that closes the dialog with it.
QPushButton *linhaOpcao(const QString &texto, QWidget *parent) {
    // This builds and styles the row only; the click that closes the dialog is connected in the
    // constructor.
    auto *botao = new QPushButton(texto, parent);
    botao->setFlat(true);
    // Push buttons inside a dialog are auto-default, so without this Enter could pick an option by
    // itself.
    botao->setAutoDefault(false);
    botao->setCursor(Qt::PointingHandCursor);
    botao->setMinimumHeight(48);
    botao->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; "
                                        "font-size: 13pt; color: %1; border: none; } "
                                        "QPushButton:hover { background-color: %2; }")
                             .arg(Theme::texto.name(), Theme::fundoPagina.name()));
    return botao;
}

} // namespace

OpcoesPortaDialog::OpcoesPortaDialog(QWidget *parent)
    : DialogoModal(parent)
    , m_atualizar(linhaOpcao(textoAtualizar, cartao()))
    , m_informar(linhaOpcao(textoInformar, cartao())) {
    setObjectName(QStringLiteral("opcoesPortaDialog"));
    cartao()->setMinimumWidth(420);
    definirTitulo(QStringLiteral("Opções"));
    m_atualizar->setObjectName(QStringLiteral("atualizarLista"));
    m_informar->setObjectName(QStringLiteral("informarManualmente"));
    conteudo()->setSpacing(0);
    conteudo()->addWidget(m_atualizar);
    conteudo()->addWidget(m_informar);
    connect(m_atualizar, &QPushButton::clicked, this, [this] {
        // The option is set before `done`, so it is in place when the waiting coroutine resumes.
        m_escolhida = Opcao::atualizarLista;
        done(QDialog::Accepted);
    });
    connect(m_informar, &QPushButton::clicked, this, [this] {
        m_escolhida = Opcao::informarManualmente;
        done(QDialog::Accepted);
    });
}

QPushButton *OpcoesPortaDialog::botao(Opcao opcao) const {
    return opcao == Opcao::atualizarLista ? m_atualizar : m_informar;
}

QCoro::Task<std::optional<OpcoesPortaDialog::Opcao>> OpcoesPortaDialog::escolher(QWidget *context) {
    QPointer<OpcoesPortaDialog> dialogo = new OpcoesPortaDialog(context);
    co_await exibirEAguardar(dialogo);
    if (!dialogo) {
        co_return std::nullopt;
    }
    // An empty value means that neither row was clicked, which is why the result code is ignored.
    const std::optional<Opcao> escolhida = dialogo->m_escolhida;
    dialogo->deleteLater();
    co_return escolhida;
}
