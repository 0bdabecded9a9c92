#include "widgets/line_edit_formatter.h"

#include <QEvent>
#include <QLineEdit>

LineEditFormatter *LineEditFormatter::anexar(QLineEdit *campo,
                                             std::shared_ptr<TextInputFormatter> formatter) {
    Q_ASSERT(campo && formatter);
    return new LineEditFormatter(campo, std::move(formatter));
}

LineEditFormatter::LineEditFormatter(QLineEdit *campo,
                                     std::shared_ptr<TextInputFormatter> formatter)
    : QObject(campo)
    , m_campo(campo)
    , m_objetoCampo(campo)
    , m_formatter(std::move(formatter)) {
    registrarEstado();
    // textEdited comes only from the user, before the field reports its new caret, so
    // m_anterior still holds the state before the edit.
    connect(campo, &QLineEdit::textEdited, this, &LineEditFormatter::aoEditar);
    connect(campo, &QLineEdit::cursorPositionChanged, this, &LineEditFormatter::registrarEstado);
    connect(campo, &QLineEdit::selectionChanged, this, &LineEditFormatter::registrarEstado);
    // Key presses and input-method events are where user edits start; a programmatic setText
    // that kept the caret in place is caught here too.
    campo->installEventFilter(this);
}

TextEditingValue LineEditFormatter::valorDe(const QLineEdit &campo) {
    const int cursor = campo.cursorPosition();
    if (!campo.hasSelectedText()) {
        return TextEditingValue::comCursor(campo.text(), cursor);
    }
    const int inicio = campo.selectionStart();
    const int fim = campo.selectionEnd();
    const int ancora = cursor == inicio ? fim : inicio;
    return {campo.text(), ancora, cursor};
}

bool LineEditFormatter::eventFilter(QObject *objeto, QEvent *evento) {
    if (objeto == m_objetoCampo &&
        (evento->type() == QEvent::KeyPress || evento->type() == QEvent::InputMethod ||
         evento->type() == QEvent::Drop)) {
        registrarEstado();
    }
    return QObject::eventFilter(objeto, evento);
}

void LineEditFormatter::registrarEstado() {
    if (!m_aplicando) {
        m_anterior = valorDe(*m_campo);
    }
}

void LineEditFormatter::aoEditar() {
    if (m_aplicando) {
        return;
    }
    const TextEditingValue novo = valorDe(*m_campo);
    const TextEditingValue formatado = m_formatter->formatEditUpdate(m_anterior, novo);
    m_aplicando = true;
    if (formatado.text != m_campo->text()) {
        // setText does not emit textEdited, and m_aplicando covers the signals it does emit.
        m_campo->setText(formatado.text);
    }
    const int tamanho = static_cast<int>(formatado.text.size());
    const int base = std::clamp(formatado.selectionBase, 0, tamanho);
    const int extent =
        formatado.selectionExtent < 0 ? tamanho : std::clamp(formatado.selectionExtent, 0, tamanho);
    if (formatado.selectionBase < 0 || base == extent) {
        m_campo->setCursorPosition(extent);
    } else {
        m_campo->setSelection(base, extent - base);
    }
    m_aplicando = false;
    m_anterior = valorDe(*m_campo);
}
