#pragma once

#include "core/module.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <memory>
#include <utility>
#include <vector>

class CoroutineScope;
class QStackedWidget;
class QWidget;

// A page that may refuse to be left (a running operation, unsaved data).
class IPaginaRota {
public:
    virtual ~IPaginaRota() = default;
    virtual QCoro::Task<bool> podeSair() { co_return true; }
};

// A page that shows its route's child routes in an area of its own.
class IPaginaComFilhos {
public:
    virtual ~IPaginaComFilhos() = default;
    virtual QStackedWidget *outletFilhos() = 0;
};

// A path that no route of the module tree matches.
class RotaNaoEncontradaException : public AppException {
public:
    explicit RotaNaoEncontradaException(const QString &path)
        : AppException(QStringLiteral("Rota não encontrada: ") + path) {}
};

// The pages of the main window as a stack of routes in a QStackedWidget, the top one shown.
// Paths are resolved from the root module down through the module routes; a relative path
// (no leading "/") is taken from the module that declared the current page. Every module
// entered on the way is started (its singletons made on first request) and lives as long as a
// page on the stack was opened through it; `empilhar` reuses the started modules of the page
// below.
// Guards of the routes passed run first; a refusal navigates to the guard's redirect instead.
// Pages are owned by the stack and deleted when they leave it. The root registry answers
// `Router` with this router (not owned), so a page built by the registry can navigate.
class Router : public QObject {
    Q_OBJECT

public:
    Router(QStackedWidget *outlet, std::unique_ptr<Module> raiz, QObject *parent = nullptr);
    ~Router() override;

    // Replaces the whole stack by the route at `path`.
    QCoro::Task<> navegar(QString path, std::any argumento = {});
    // Replaces the top page by the route at `path`.
    QCoro::Task<> substituir(QString path, std::any argumento = {});
    // Puts the route at `path` on top; completes when that page has left the stack.
    QCoro::Task<> empilhar(QString path, std::any argumento = {});
    // Shows the current page's child route at `path` (relative to the page's route) in the
    // page's own area, replacing the child shown before.
    QCoro::Task<> navegarFilho(QString path, std::any argumento = {});

    void desempilhar();
    bool podeDesempilhar() const;
    // Pops the top page when there is one beneath it and the page agrees. True when it popped.
    QCoro::Task<bool> desempilharSePuder();

    // The full path of the top page ("/pesagem/"); empty with an empty stack.
    QString caminhoAtual() const;
    // The full path of the child shown inside the top page; empty without one.
    QString caminhoFilhoAtual() const;
    QWidget *paginaAtual() const;
    QWidget *filhoAtual() const;
    int tamanhoPilha() const;
    // Whether `pagina` is one of the pages on the stack (shown or beneath).
    bool naPilha(const QWidget *pagina) const;
    // The registry of the root module (the application's singletons).
    Injector &injector() const;

    // "a/b" → "/a/b/"; ".." and "." are not interpreted.
    static QString normalizar(const QString &path);

Q_SIGNALS:
    void pilhaMudou();

private:
    struct Entrada;
    struct Resolucao;
    enum class Modo { navegar, substituir, empilhar };

    QCoro::Task<QPointer<QWidget>> abrir(QString path, std::any argumento, Modo modo);
    Resolucao resolver(const QString &path) const;
    QString absoluto(const QString &path) const;
    void remover(Entrada &entrada);

    QPointer<QStackedWidget> m_outlet;
    std::shared_ptr<ModuleInstance> m_raiz;
    std::vector<std::unique_ptr<Entrada>> m_pilha;
    // Navigations still waiting on a guard end when the router goes.
    std::unique_ptr<CoroutineScope> m_escopo;
};
