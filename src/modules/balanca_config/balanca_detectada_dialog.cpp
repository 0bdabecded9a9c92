/*
 * Shows the user one detected scale and returns a yes or no. `confirmar` creates the dialog, waits
 * for it to close and turns the result code into a bool; nothing is applied here, so acting on
 * true is up to the caller.
 */
#include "balanca_config/balanca_detectada_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BalancaDetectadaDialog::BalancaDetectadaDialog(QWidget *parent, const BalancaDetectada &balanca)
    : DialogoModal(parent) {
    setObjectName(QStringLiteral("balancaDetectadaDialog"));
    cartao()->setMinimumWidth(420);
    definirTitulo(QStringLiteral("Balança encontrada"));
    auto *texto = new QLabel(descricao(balanca), cartao());
    texto->setObjectName(QStringLiteral("descricaoBalanca"));
    texto->setWordWrap(true);
    conteudo()->addWidget(texto);
    m_cancelar = adicionarBotaoTexto(QStringLiteral("Cancelar"));
    m_aplicar = adicionarBotaoTexto(QStringLiteral("Aplicar"));
    connect(m_cancelar, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_aplicar, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

QString BalancaDetectadaDialog::descricao(const BalancaDetectada &balanca) {
    // The two-string `arg` fills %1 and %2 in one pass, and each later call fills the lowest
    // marker left, so the speed has to come before the reading mode.
    return QStringLiteral("Porta %1, modelo %2, %3 baud, %4.")
        .arg(balanca.porta, balanca.modelo.displayText())
        .arg(balanca.baudRate)
        .arg(balanca.leituraContinua ? QStringLiteral("envia o peso sozinha (leitura contínua)")
                                     : QStringLiteral("responde aos pedidos"));
}

QCoro::Task<bool> BalancaDetectadaDialog::confirmar(QWidget *context, BalancaDetectada balanca) {
    QPointer<BalancaDetectadaDialog> dialogo = new BalancaDetectadaDialog(context, balanca);
    const int resultado = co_await exibirEAguardar(dialogo);
    if (dialogo) {
        // The QPointer turns null if the dialog is destroyed during the wait, for example along
        // with its parent.
        dialogo->deleteLater();
    }
    co_return resultado == QDialog::Accepted;
}
