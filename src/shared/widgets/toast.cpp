/*
 * Shows one message at a time as a child label of the registered host; until a host is set,
 * nothing is shown. The guarded pointers turn null by themselves when the host or the toast is
 * destroyed. Each toast follows its host's resizes and is deleted by its own timer.
 */
#include "toast.h"

#include "theme/theme.h"

#include <QEvent>
#include <QTimer>

namespace {
QPointer<QWidget> g_host;
QPointer<Toast> g_atual;
} // namespace

void Toast::definirHost(QWidget *host) {
    g_host = host;
}
QWidget *Toast::host() {
    return g_host;
}
Toast *Toast::atual() {
    return g_atual;
}

Toast *Toast::mostrar(const QString &mensagem) {
    if (!g_host) {
        return nullptr;
    }
    // Deletion waits for the event loop, and by then g_atual already points at the new toast.
    if (g_atual) {
        g_atual->deleteLater();
    }
    g_atual = new Toast(g_host, mensagem);
    return g_atual;
}

Toast *Toast::show() {
    return mostrar(QStringLiteral("Pressione F11 para sair da tela cheia."));
}

Toast::Toast(QWidget *host, const QString &mensagem)
    : QLabel(mensagem, host)
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    QFont f(Theme::familiaFonte());
    f.setPointSize(15);
    f.setWeight(QFont::Normal);
    setFont(f);
    const auto estilo = [](int raio) {
        return QStringLiteral("QLabel#toast { color: %1; background-color: %2;"
                              " border-radius: %3px; padding: 10px 20px; }")
            .arg(Theme::superficie.name(), Theme::toastFundo.name())
            .arg(raio);
    };
    // The padding and font must be in force before measuring; a resulting height of 44 then gives
    // a radius of 22.
    setStyleSheet(estilo(0));
    adjustSize();
    // Fully rounded ends: the radius is half the height.
    setStyleSheet(estilo(height() / 2));
    host->installEventFilter(this);
    centralizar();
    QLabel::show();
    raise();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    m_timer->start(duracaoMs);
}

void Toast::centralizar() {
    auto *h = parentWidget();
    const int margem = 50;
    // Leaves 50 px on each side: a 400 px host caps the width at 300, and one under 100 gives 0.
    const int largura = qMin(width(), h->width() - 2 * margem);
    resize(qMax(largura, 0), height());
    move((h->width() - width()) / 2, (h->height() - height()) / 2);
}

bool Toast::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        centralizar();
    }
    return QLabel::eventFilter(watched, event);
}
