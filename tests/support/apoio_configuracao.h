#pragma once

#include "support/banco_teste.h"
#include "support/dialogos_teste.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

// Every modal dialog shown while it lives, with the text of its "mensagem" label at that moment
// (a progress dialog may open and close within one look of QTRY).
class VigiaDialogos : public QObject {
public:
    VigiaDialogos() { qApp->installEventFilter(this); }
    ~VigiaDialogos() override { qApp->removeEventFilter(this); }

    QStringList vistos;

    bool eventFilter(QObject *obj, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            if (auto *d = qobject_cast<QDialog *>(obj)) {
                vistos << d->objectName() + QLatin1Char(':') +
                              DialogosTeste::texto(d, QStringLiteral("mensagem"));
            }
        }
        return false;
    }
};
