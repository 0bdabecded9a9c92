#pragma once

#include "utils/app_exception.h"

#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

// The dependency registry of one started module: types registered as factories (a new instance
// for each request) or singletons (one instance for as long as this registry lives), requested
// by type. An interface is registered under its own type with its one implementation's maker.
// A request that this registry cannot answer goes to the registry of the module that opened it.
class Injector : public std::enable_shared_from_this<Injector> {
public:
    template <typename T> using Maker = std::function<std::shared_ptr<T>(Injector &)>;

    explicit Injector(std::shared_ptr<Injector> pai = nullptr)
        : m_pai(std::move(pai)) {}
    Injector(const Injector &) = delete;
    Injector &operator=(const Injector &) = delete;

    // `T` answered with a new instance from `maker` at every request. A later registration of
    // the same type replaces the earlier one.
    template <typename T> void addFactory(Maker<T> maker) { registrar<T>(std::move(maker), false); }
    // `T` answered with one instance, made at the first request.
    template <typename T> void addSingleton(Maker<T> maker) {
        registrar<T>(std::move(maker), true);
    }
    // `T` answered with this very instance (test fixtures, values made outside).
    template <typename T> void addInstance(std::shared_ptr<T> instancia) {
        Registro &registro = m_registros[std::type_index(typeid(T))];
        registro = Registro{true, nullptr, std::move(instancia), false};
    }

    // An instance of `T`. Fails with "Dependência não registrada: T" when neither this registry
    // nor the ones above it know the type, and "Dependência circular: T" on a cycle.
    template <typename T> std::shared_ptr<T> get() {
        return std::static_pointer_cast<T>(obter(std::type_index(typeid(T))));
    }

    template <typename T> bool has() const { return encontrar(std::type_index(typeid(T))); }

private:
    struct Registro {
        bool singleton = false;
        std::function<std::shared_ptr<void>(Injector &)> maker;
        std::shared_ptr<void> instancia;
        bool criando = false;
    };

    template <typename T> void registrar(Maker<T> maker, bool singleton) {
        m_registros[std::type_index(typeid(T))] =
            Registro{singleton,
                     [maker = std::move(maker)](Injector &injector) -> std::shared_ptr<void> {
                         return maker(injector);
                     },
                     nullptr, false};
    }

    // The registry that holds `tipo`: this one or one above it. Each registration is built from
    // the registry that holds it.
    const Injector *encontrar(std::type_index tipo) const;
    std::shared_ptr<void> obter(std::type_index tipo);

    std::unordered_map<std::type_index, Registro> m_registros;
    std::shared_ptr<Injector> m_pai;
};

// A type the registry was asked for and does not know.
class DependenciaException : public AppException {
public:
    explicit DependenciaException(QString message)
        : AppException(std::move(message)) {}
};
