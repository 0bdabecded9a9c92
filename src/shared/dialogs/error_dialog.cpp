/*
 * Cleans a failure text and shows it in a wrapping label on a DialogoModal card, then stays
 * suspended in exibirComBotao, which opens the dialog and deletes it once closed.
 */
#include "error_dialog.h"

#include "dialogo_modal.h"
#include "theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString ErrorDialog::textoExibido(QString message) {
    // Trimming comes last so that the blank left by the removal goes too: "Exception: falha" ends
    // as "falha".
    return message.remove(QStringLiteral("Exception:")).trimmed();
}

QCoro::Task<> ErrorDialog::show(QWidget *parent, QString message) {
    QPointer<DialogoModal> dialogo = new DialogoModal(parent);
    dialogo->setObjectName(QStringLiteral("errorDialog"));
    dialogo->definirTitulo(QStringLiteral("Atenção"));

    auto *texto = new QLabel(textoExibido(message), dialogo->cartao());
    texto->setObjectName(QStringLiteral("mensagem"));
    texto->setWordWrap(true);
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texto->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14pt;").arg(Theme::textoCinza.name()));
    dialogo->conteudo()->addWidget(texto);

    co_await exibirComBotao(dialogo, QStringLiteral("FECHAR"));
}
