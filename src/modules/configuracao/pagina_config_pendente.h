#pragma once

#include <QString>
#include <QWidget>

// The nested page of a settings entry whose own page does not exist yet: its title only.
class PaginaConfigPendente : public QWidget {
    Q_OBJECT

public:
    explicit PaginaConfigPendente(const QString &titulo, QWidget *parent = nullptr);
};
