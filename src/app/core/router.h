#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QStackedWidget;
class QWidget;

// A page that may refuse to be left (a running operation, unsaved data).
class IPaginaRota {
public:
    virtual ~IPaginaRota() = default;
    virtual QCoro::Task<bool> podeSair() { co_return true; }
};

// Keeps the stack of pages of the main window in a QStackedWidget: the page on top is the one
// shown. Pages are owned by the stack and deleted when popped or replaced.
class Router : public QObject {
    Q_OBJECT

public:
    explicit Router(QStackedWidget *outlet, QObject *parent = nullptr);

    void push(QWidget *pagina);
    // Replaces the whole stack by one page.
    void substituirTudo(QWidget *pagina);
    void pop();

    bool canPop() const;
    // Pops the top page when there is one beneath it and the page agrees. True when it popped.
    QCoro::Task<bool> maybePop();

    QWidget *paginaAtual() const;
    int tamanhoPilha() const;

Q_SIGNALS:
    void pilhaMudou();

private:
    QPointer<QStackedWidget> m_outlet;
};
