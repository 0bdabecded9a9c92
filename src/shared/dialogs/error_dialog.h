#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The alert that shows a failure to the user.
class ErrorDialog {
public:
    ErrorDialog() = delete;

    // Opens the modal alert "Atenção" with `message` and the button "FECHAR"; completes when it is
    // closed (the button, Escape or a tap outside).
    static QCoro::Task<> show(QWidget *parent, QString message);

    // The text the alert shows: every "Exception:" removed, blanks around trimmed.
    static QString textoExibido(QString message);
};
