/*
 * Finds the registration of a type and makes or reuses its instance. A request climbs from
 * registry to parent until one holds the type, so the nearest registration wins. Making an
 * instance can re-enter obter() through the maker, which is why each record carries an
 * in-construction mark.
 */
#include "core/injector.h"

#include <QString>

namespace {

QString nomeDoTipo(std::type_index tipo) {
    return QString::fromLatin1(tipo.name());
}

// Clears the in-construction mark of a singleton however its maker ends.
class MarcaCriacao {
public:
    explicit MarcaCriacao(bool &criando)
        : m_criando(criando) {
        m_criando = true;
    }
    ~MarcaCriacao() { m_criando = false; }
    MarcaCriacao(const MarcaCriacao &) = delete;
    MarcaCriacao &operator=(const MarcaCriacao &) = delete;

private:
    bool &m_criando;
};

} // namespace

const Injector *Injector::encontrar(std::type_index tipo) const {
    for (const Injector *atual = this; atual; atual = atual->m_pai.get()) {
        if (atual->m_registros.count(tipo) > 0) {
            return atual;
        }
    }
    return nullptr;
}

std::shared_ptr<void> Injector::obter(std::type_index tipo) {
    const auto it = m_registros.find(tipo);
    if (it == m_registros.end()) {
        if (!m_pai) {
            throw DependenciaException(QStringLiteral("Dependência não registrada: ") +
                                       nomeDoTipo(tipo));
        }
        // The parent runs the maker with itself as the injector, so that maker cannot see
        // registrations of this registry.
        return m_pai->obter(tipo);
    }
    Registro &registro = it->second;
    if (registro.instancia) {
        return registro.instancia;
    }
    // If A's maker requests B and B's maker requests A, the second request for A stops here
    // instead of recursing forever.
    if (registro.criando) {
        throw DependenciaException(QStringLiteral("Dependência circular: ") + nomeDoTipo(tipo));
    }
    std::shared_ptr<void> instancia;
    {
        const MarcaCriacao marca(registro.criando);
        instancia = registro.maker(*this);
    }
    // The maker may have registered more types: look the record up again.
    Registro &atual = m_registros[tipo];
    // A factory's instance is not stored, so its maker runs again next time.
    if (atual.singleton) {
        atual.instancia = instancia;
    }
    return instancia;
}
