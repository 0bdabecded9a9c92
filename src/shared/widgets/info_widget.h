#pragma once

#include <QFrame>

class QLabel;

// A grey note with an information icon.
class InfoWidget : public QFrame {
    Q_OBJECT

public:
    explicit InfoWidget(const QString &text, QWidget *parent = nullptr);

    QString text() const;

private:
    QLabel *m_texto;
};
