#include "impressora_config/impressora_config_module.h"

#include "comprovante/comprovante_service.h"
#include "configuracao/pagina_config_pendente.h"
#include "records/impressora_config/impressora_config_service.h"
#include "vinculacao/vinculacao_module.h"

std::vector<ModuleImport> ImpressoraConfigModule::imports() const {
    return {importar<VinculacaoModule>()};
}

void ImpressoraConfigModule::binds(Injector &injector) const {
    injector.addFactory<IComprovanteService>(
        [](Injector &) { return std::make_shared<ComprovanteService>(); });
    injector.addFactory<IImpressoraConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<ImpressoraConfigRepositoryLocal>(); });
    injector.addFactory<IImpressoraConfigService>([](Injector &i) {
        return std::make_shared<ImpressoraConfigService>(i.get<IImpressoraConfigRepositoryLocal>());
    });
}

// Its page in the settings comes with the scale and printer pages; until then the entry shows
// its title.
std::vector<Route> ImpressoraConfigModule::routes() const {
    return {Route::page(QStringLiteral("/"), [](Injector &, const std::any &) -> QWidget * {
        return new PaginaConfigPendente(QStringLiteral("Impressora"));
    })};
}
