#pragma once

#include "utils/input_formatters.h"

#include <QObject>

#include <memory>

class QLineEdit;

// Runs a TextInputFormatter on every user edit of a QLineEdit: the field's text and caret become
// what the formatter returns. Programmatic setText is left as it is. The adapter is a child of
// the field and lives as long as it.
class LineEditFormatter : public QObject {
    Q_OBJECT

public:
    static LineEditFormatter *anexar(QLineEdit *campo,
                                     std::shared_ptr<TextInputFormatter> formatter);

    TextInputFormatter &formatter() const { return *m_formatter; }

    // The field's text and selection as the formatters see them.
    static TextEditingValue valorDe(const QLineEdit &campo);

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    LineEditFormatter(QLineEdit *campo, std::shared_ptr<TextInputFormatter> formatter);

    void aoEditar();
    void registrarEstado();

    // The field owns the adapter, so it outlives it. Events reach the filter while the field's
    // QWidget part is being destroyed, so the filter compares against the plain QObject.
    QLineEdit *m_campo;
    const QObject *m_objetoCampo;
    std::shared_ptr<TextInputFormatter> m_formatter;
    // The field as it was before the edit being handled.
    TextEditingValue m_anterior;
    bool m_aplicando = false;
};
