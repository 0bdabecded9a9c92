#pragma once

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <exception>
#include <optional>

// Finding and driving the modal dialogs as a user sees them.
namespace DialogosTeste {

// The visible dialog window with that object name, if any.
inline QDialog *dialogoAberto(const QString &nome) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == nome && w->isVisible()) {
            return qobject_cast<QDialog *>(w);
        }
    }
    return nullptr;
}

// A failed test may leave dialogs behind; the next one must not find them. A dialog may own
// another (an error shown over the server dialog), hence the guarded pointers.
inline void fecharDialogosRestantes() {
    QList<QPointer<QDialog>> dialogos;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w)) {
            dialogos.append(d);
        }
    }
    for (const QPointer<QDialog> &d : dialogos) {
        delete d.data();
    }
}

inline QList<QPushButton *> botoes(QWidget *raiz) {
    return raiz->findChildren<QPushButton *>();
}

inline QPushButton *botao(QWidget *raiz, const QString &texto) {
    for (QPushButton *b : botoes(raiz)) {
        if (b->text() == texto) {
            return b;
        }
    }
    return nullptr;
}

inline QString texto(QWidget *raiz, const QString &nomeRotulo) {
    auto *rotulo = raiz->findChild<QLabel *>(nomeRotulo);
    return rotulo ? rotulo->text() : QStringLiteral("<sem rótulo %1>").arg(nomeRotulo);
}

inline bool salvarCaptura(QWidget *w, const QString &nome) {
    QDir().mkpath(QStringLiteral(QUILORA_CAPTURAS));
    return w->grab().save(QStringLiteral(QUILORA_CAPTURAS "/%1.png").arg(nome));
}

// A user's click on a point of a widget (outside a dialog's card: a tap on the barrier).
inline void clicar(QWidget *w, QPoint ponto) {
    QTest::mouseClick(w, Qt::LeftButton, {}, ponto);
}

inline void teclar(QWidget *janela, Qt::Key tecla) {
    QTest::keyClick(janela->windowHandle(), tecla);
    QCoreApplication::processEvents();
}

// The end of an asynchronous show, watched from the test.
struct Execucao {
    bool terminou = false;
    std::exception_ptr erro;

    QString mensagemErro() const {
        try {
            if (erro) {
                std::rethrow_exception(erro);
            }
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

inline QCoro::Task<> acompanhar(QCoro::Task<> tarefa, Execucao *execucao) {
    try {
        co_await std::move(tarefa);
    } catch (...) {
        execucao->erro = std::current_exception();
    }
    execucao->terminou = true;
}

template <typename T>
QCoro::Task<> acompanhar(QCoro::Task<T> tarefa, Execucao *execucao, std::optional<T> *valor) {
    try {
        valor->emplace(co_await std::move(tarefa));
    } catch (...) {
        execucao->erro = std::current_exception();
    }
    execucao->terminou = true;
}

// Keeps a watched task until it ends. A test that fails half-way leaves its dialogs open: they
// are closed here so the task finishes before it is dropped (a task dropped while suspended
// would be resumed later from freed memory).
class Acompanhamento {
public:
    Acompanhamento(Execucao &execucao, QCoro::Task<> tarefa)
        : m_execucao(execucao)
        , m_tarefa(std::move(tarefa)) {}
    Acompanhamento(const Acompanhamento &) = delete;
    Acompanhamento &operator=(const Acompanhamento &) = delete;
    ~Acompanhamento() {
        if (!m_execucao.terminou) {
            fecharDialogosRestantes();
            if (!QTest::qWaitFor([this] { return m_execucao.terminou; }, 5000)) {
                qWarning("A task watched by the test did not end after its dialogs were closed.");
            }
        }
    }

private:
    Execucao &m_execucao;
    QCoro::Task<> m_tarefa;
};

} // namespace DialogosTeste
