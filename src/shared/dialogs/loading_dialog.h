#pragma once

#include "dialogo_modal.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

class QLabel;
class QTimer;

// The observable state of one progress dialog: the text under the spinner, which the running
// operation may change.
class LoadingDialogController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    explicit LoadingDialogController(QString message, QObject *parent = nullptr)
        : QObject(parent)
        , _message(std::move(message)) {}

    const QString &message() const { return _message; }
    void setMessage(const QString &message) {
        if (message != _message) {
            _message = message;
            Q_EMIT messageChanged(_message);
        }
    }

    // The dialog offers its cancel button only to an operation that says it can be abandoned
    // (a scale test waiting for a plate); the operation then ends itself on the request.
    bool cancelavel() const { return _cancelavel; }
    void permitirCancelamento() {
        if (!_cancelavel) {
            _cancelavel = true;
            Q_EMIT cancelavelChanged(true);
        }
    }
    bool cancelamentoSolicitado() const { return _cancelar; }
    void solicitarCancelamento() {
        if (!_cancelar) {
            _cancelar = true;
            Q_EMIT cancelamentoPedido();
        }
    }

Q_SIGNALS:
    void messageChanged(const QString &message);
    void cancelavelChanged(bool cancelavel);
    void cancelamentoPedido();

private:
    QString _message;
    bool _cancelavel = false;
    bool _cancelar = false;
};

// A circular spinner.
class IndicadorProgresso : public QWidget {
    Q_OBJECT

public:
    explicit IndicadorProgresso(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_angulo = 0;
};

// A modal dialog with a spinner above a message, open while an operation runs. It cannot be
// closed by Escape, the window or a tap outside: only the end of the operation closes it. Its
// "CANCELAR" button, shown only once the operation allows it, asks the operation to end.
class LoadingDialog : public DialogoModal {
    Q_OBJECT

public:
    LoadingDialog(QWidget *parent, LoadingDialogController &controller);

    template <typename F>
    using ResultadoDe = typename std::invoke_result_t<F &, LoadingDialogController &>::value_type;

    // Runs `operation(controller)` while the dialog is open and returns its result. The dialog is
    // closed before the result is returned or the operation's failure is raised again.
    //
    // Coroutine lambdas with captures must be stored in a variable first and then passed:
    //     auto op = [x](LoadingDialogController &c) -> QCoro::Task<bool> { ... };
    //     const bool ok = co_await LoadingDialog::inProgress(this, texto, op);
    template <typename F>
    static QCoro::Task<ResultadoDe<F>> inProgress(QWidget *parent, QString message, F operation) {
        using T = ResultadoDe<F>;
        LoadingDialogController controller(std::move(message));
        QPointer<LoadingDialog> dialogo = abrir(parent, controller);
        std::exception_ptr erro;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await operation(controller);
            } catch (...) {
                erro = std::current_exception();
            }
            fechar(dialogo);
            if (erro) {
                std::rethrow_exception(erro);
            }
        } else {
            std::optional<T> resultado;
            try {
                resultado.emplace(co_await operation(controller));
            } catch (...) {
                erro = std::current_exception();
            }
            fechar(dialogo);
            if (erro) {
                std::rethrow_exception(erro);
            }
            co_return std::move(*resultado);
        }
    }

private:
    static LoadingDialog *abrir(QWidget *parent, LoadingDialogController &controller);
    static void fechar(const QPointer<LoadingDialog> &dialogo);
};
