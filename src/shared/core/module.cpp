/*
 * Fills a module's registry by walking its imports depth first, then adding the module's own
 * registrations.
 */
#include "core/module.h"

#include <set>

namespace {

void registrarImportados(const Module &modulo, Injector &injector,
                         std::set<std::type_index> &vistos) {
    for (const ModuleImport &importado : modulo.imports()) {
        // Marked before descending, so modules that import each other do not recurse forever.
        if (!vistos.insert(importado.tipo).second) {
            continue;
        }
        const std::unique_ptr<Module> outro = importado.criar();
        registrarImportados(*outro, injector, vistos);
        // Runs after its own imports, so its registrations replace theirs for the same type.
        outro->binds(injector);
    }
}

} // namespace

void Module::binds(Injector &injector) const {
    Q_UNUSED(injector);
}

ModuleInstance::ModuleInstance(std::unique_ptr<Module> modulo, std::shared_ptr<Injector> pai)
    : m_modulo(std::move(modulo))
    , m_injector(std::make_shared<Injector>(std::move(pai))) {
    // Seeded with the module itself, so an import leading back to it is skipped.
    std::set<std::type_index> vistos{tipo()};
    registrarImportados(*m_modulo, *m_injector, vistos);
    m_modulo->binds(*m_injector);
}

std::type_index ModuleInstance::tipo() const {
    const Module &modulo = *m_modulo;
    return std::type_index(typeid(modulo));
}
