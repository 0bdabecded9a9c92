#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The square of a CheckboxFormField: primary colour with a white check when checked.
class CaixaMarcacao : public QAbstractButton {
    Q_OBJECT

public:
    explicit CaixaMarcacao(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A form field holding a boolean, shown as a list row with the checkbox leading. Tapping the row
// or the box sets the value to its negation (an unset value counts as true), reports it and
// validates it; a validator message is shown under the title in the error colour.
class CheckboxFormField : public QWidget {
    Q_OBJECT

public:
    using Validador = std::function<std::optional<QString>(std::optional<bool>)>;
    using AoMudar = std::function<void(bool)>;

    static inline const QString titulo =
        QStringLiteral("Balança configurada para leitura contínua.");

    CheckboxFormField(std::optional<bool> initialValue, AoMudar onChanged, Validador validator = {},
                      QWidget *parent = nullptr);
    // A row with its own title and, when not empty, a grey description under it.
    CheckboxFormField(const QString &tituloLinha, const QString &descricao,
                      std::optional<bool> initialValue, AoMudar onChanged,
                      QWidget *parent = nullptr);

    // Shows `valor` without reporting it (the value changed elsewhere).
    void setValue(std::optional<bool> valor);

    std::optional<bool> value() const { return m_valor; }
    // Runs the validator and shows its message; returns it (the form's check on saving).
    std::optional<QString> validate();
    // The message shown under the title, if any.
    std::optional<QString> errorText() const { return m_erro; }

    CaixaMarcacao *caixa() const { return m_caixa; }

Q_SIGNALS:
    void valueChanged(bool value);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void alternar();
    void mostrarErro();

    std::optional<bool> m_valor;
    AoMudar m_aoMudar;
    Validador m_validador;
    std::optional<QString> m_erro;
    CaixaMarcacao *m_caixa;
    QLabel *m_titulo;
    QLabel *m_subtitulo;
    QLabel *m_descricao;
};
