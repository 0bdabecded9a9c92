/*
 * Builds a label with the theme's font family at 16 pt medium, coloured through a style sheet from
 * the theme.
 */
#include "title_form_widget.h"

#include "theme/theme.h"

TitleFormWidget::TitleFormWidget(const QString &text, QWidget *parent)
    : QLabel(text, parent) {
    setObjectName(QStringLiteral("titleFormWidget"));
    QFont fonte(Theme::familiaFonte());
    fonte.setPointSize(16);
    fonte.setWeight(QFont::Medium);
    setFont(fonte);
    setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textoCinza.name()));
}
