#pragma once

#include <QLabel>

// The heading above each input of the settings pages.
class TitleFormWidget : public QLabel {
    Q_OBJECT

public:
    explicit TitleFormWidget(const QString &text, QWidget *parent = nullptr);
};
