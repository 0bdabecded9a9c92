#include "balanca_config/balanca_config_module.h"

#include "configuracao/pagina_config_pendente.h"
#include "records/balanca_config/balanca_config_service.h"

void BalancaConfigModule::binds(Injector &injector) const {
    injector.addFactory<IBalancaConfigRepositoryLocal>(
        [](Injector &) { return std::make_shared<BalancaConfigRepositoryLocal>(); });
    injector.addFactory<IBalancaConfigService>([](Injector &i) {
        return std::make_shared<BalancaConfigService>(i.get<IBalancaConfigRepositoryLocal>());
    });
}

// Its page in the settings comes with the scale and printer pages; until then the entry shows
// its title.
std::vector<Route> BalancaConfigModule::routes() const {
    return {Route::page(QStringLiteral("/"), [](Injector &, const std::any &) -> QWidget * {
        return new PaginaConfigPendente(QStringLiteral("Balança"));
    })};
}
