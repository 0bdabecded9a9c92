/*
 * Fills the page with a single card that shows the given title around an empty widget; the outer
 * layout has no margins, so the spacing comes from the card's own settings.
 */
#include "configuracao/pagina_config_pendente.h"

#include "widgets/center_box.h"

#include <QVBoxLayout>

PaginaConfigPendente::PaginaConfigPendente(const QString &titulo, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("paginaConfigPendente"));
    auto *box = new CenterBox(new QWidget, CenterBox::Config{titulo, 1000, BoxBehavior::card,
                                                             QMargins(16, 16, 16, 16),
                                                             QMargins(24, 24, 24, 24), true});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
}
