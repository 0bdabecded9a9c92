/*
 * Keeps a spinner and a message on screen while an operation runs. The operation writes to the
 * controller, whose signals update the label and the cancel button; a click travels the other way,
 * as a request the operation has to notice. abrir() and fechar() bracket the run.
 */
#include "loading_dialog.h"

#include "theme/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

IndicadorProgresso::IndicadorProgresso(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("indicadorProgresso"));
    setFixedSize(sizeHint());
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 6 degrees per 16 ms tick make a full turn in 60 ticks, about one second; the modulo
        // keeps the angle between 0 and 354.
        m_angulo = (m_angulo + 6) % 360;
        update();
    });
}

void IndicadorProgresso::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void IndicadorProgresso::hideEvent(QHideEvent *event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void IndicadorProgresso::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int traco = 4;
    // The pen straddles the arc's outline, so the box is inset to keep the stroke from being
    // clipped: 48 pixels leave an arc box of 40.
    const QRectF area = QRectF(rect()).adjusted(traco, traco, -traco, -traco);
    p.setPen(QPen(Theme::primaria, traco, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in 1/16 degree, counter-clockwise; turn clockwise.
    p.drawArc(area, -m_angulo * 16, 270 * 16);
}

LoadingDialog::LoadingDialog(QWidget *parent, LoadingDialogController &controller)
    : DialogoModal(parent) {
    setObjectName(QStringLiteral("loadingDialog"));
    setPodeFechar(false);
    setFecharAoTocarFora(false);

    conteudo()->addWidget(new IndicadorProgresso(cartao()), 0, Qt::AlignHCenter);
    auto *texto = new QLabel(controller.message(), cartao());
    texto->setObjectName(QStringLiteral("mensagem"));
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14pt;").arg(Theme::textoCinza.name()));
    conteudo()->addWidget(texto);
    connect(&controller, &LoadingDialogController::messageChanged, texto, &QLabel::setText);

    QPushButton *cancelar = adicionarBotaoTexto(QStringLiteral("CANCELAR"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // The current state has to be read here, because cancelavelChanged is emitted only once and a
    // permission given earlier would be missed.
    cancelar->setVisible(controller.cancelavel());
    connect(&controller, &LoadingDialogController::cancelavelChanged, cancelar,
            &QPushButton::setVisible);
    // The controller lives in the operation's frame: the click reaches it only while it runs.
    connect(cancelar, &QPushButton::clicked, &controller, [cancelar, &controller] {
        cancelar->setEnabled(false);
        controller.solicitarCancelamento();
    });
}

LoadingDialog *LoadingDialog::abrir(QWidget *parent, LoadingDialogController &controller) {
    auto *dialogo = new LoadingDialog(parent, controller);
    // open() returns at once, which lets the caller start the operation while the dialog is up.
    dialogo->open();
    return dialogo;
}

void LoadingDialog::fechar(const QPointer<LoadingDialog> &dialogo) {
    // The window may have taken the dialog with it while the operation ran.
    if (dialogo) {
        // done() gets past setPodeFechar(false), which blocks the user's ways out; deletion waits
        // for the event loop.
        dialogo->done(QDialog::Accepted);
        dialogo->deleteLater();
    }
}
