#pragma once

#include "core/injector.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class Module;
class QWidget;

// A module named by type, made when it is started.
struct ModuleImport {
    std::type_index tipo = std::type_index(typeid(void));
    std::function<std::unique_ptr<Module>()> criar;

    explicit operator bool() const { return static_cast<bool>(criar); }
};

template <typename M> ModuleImport importar() {
    return ModuleImport{std::type_index(typeid(M)), [] { return std::make_unique<M>(); }};
}

// Decides whether a route may open; when it may not, the navigation goes to `redirectTo()`.
class RouteGuard {
public:
    virtual ~RouteGuard() = default;
    // `path` is the full path being opened. A failure counts as a refusal.
    virtual QCoro::Task<bool> canActivate(QString path) = 0;
    virtual QString redirectTo() const = 0;
};

// Builds a page from its module's registry and the route's argument (empty when none was
// given). The router owns the page.
using PageMaker = std::function<QWidget *(Injector &injector, const std::any &argumento)>;
// Builds a guard from the registry of the module it guards.
using GuardMaker = std::function<std::shared_ptr<RouteGuard>(Injector &injector)>;

// One entry of a module's route table: a path relative to the module that declares it, and
// either a page (with child routes shown inside it) or another module with routes of its own.
struct Route {
    QString path;
    PageMaker pagina;
    ModuleImport modulo;
    QList<GuardMaker> guards;
    std::vector<Route> filhos;

    static Route page(QString path, PageMaker pagina, std::vector<Route> filhos = {}) {
        return Route{std::move(path), std::move(pagina), {}, {}, std::move(filhos)};
    }
    template <typename M> static Route module(QString path, QList<GuardMaker> guards = {}) {
        return Route{std::move(path), {}, importar<M>(), std::move(guards), {}};
    }
};

// A feature's wiring: what it registers in the registry, which modules' registrations it uses,
// and its routes.
class Module {
public:
    virtual ~Module() = default;

    virtual std::vector<ModuleImport> imports() const { return {}; }
    virtual void binds(Injector &injector) const;
    virtual std::vector<Route> routes() const { return {}; }
};

// A started module: a registry holding the registrations of every module it imports (each
// once, imported ones first) and then its own. Its singletons live as long as it does.
class ModuleInstance {
public:
    explicit ModuleInstance(std::unique_ptr<Module> modulo,
                            std::shared_ptr<Injector> pai = nullptr);

    Injector &injector() const { return *m_injector; }
    const std::shared_ptr<Injector> &injectorCompartilhado() const { return m_injector; }
    const Module &module() const { return *m_modulo; }
    std::type_index tipo() const;

private:
    std::unique_ptr<Module> m_modulo;
    std::shared_ptr<Injector> m_injector;
};
