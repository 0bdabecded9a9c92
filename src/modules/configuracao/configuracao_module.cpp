/*
 * Wires up the settings frame: it imports the four page modules and the pairing module, registers
 * how the settings service and the controller are built, and declares the frame's route with the
 * pages as its children. The child paths carry the same names as the route constants in
 * ConfiguracaoController, so renaming one means renaming the other.
 */
#include "configuracao/configuracao_module.h"

#include "balanca_config/balanca_config_module.h"
#include "comandas_config/comandas_config_module.h"
#include "configuracao/configuracao_controller.h"
#include "configuracao/configuracao_page.h"
#include "configuracao/configuracao_service.h"
#include "impressora_config/impressora_config_module.h"
#include "servidor_config/servidor_config_module.h"
#include "vinculacao/vinculacao_module.h"

std::vector<ModuleImport> ConfiguracaoModule::imports() const {
    return {importar<BalancaConfigModule>(), importar<ImpressoraConfigModule>(),
            importar<ComandasConfigModule>(), importar<VinculacaoModule>(),
            importar<ServidorConfigModule>()};
}

void ConfiguracaoModule::binds(Injector &injector) const {
    injector.addFactory<IConfiguracaoService>([](Injector &i) {
        return std::make_shared<ConfiguracaoService>(
            i.get<IBalancaConfigService>(), i.get<IComandasConfigService>(),
            i.get<IImpressoraConfigService>(), i.get<IVinculacaoService>());
    });
    injector.addFactory<ConfiguracaoController>([](Injector &i) {
        return std::make_shared<ConfiguracaoController>(i.get<IConfiguracaoService>(),
                                                        i.get<IVinculacaoService>(),
                                                        i.get<IServidorConfigService>());
    });
}

std::vector<Route> ConfiguracaoModule::routes() const {
    return {Route::page(
        QStringLiteral("/"),
        [](Injector &i, const std::any &argumento) -> QWidget * {
            // The pointer form of any_cast gives null instead of throwing when the argument is
            // empty or of another type; the page then gets a default AberturaConfiguracoes.
            const auto *abertura = std::any_cast<AberturaConfiguracoes>(&argumento);
            // The page receives a bare router pointer and keeps it in a QPointer, which turns null
            // when the router is destroyed.
            return new ConfiguracaoPage(i.get<ConfiguracaoController>(), i.get<Router>().get(),
                                        abertura ? *abertura : AberturaConfiguracoes{});
        },
        {Route::module<BalancaConfigModule>(QStringLiteral("/balanca_config/")),
         Route::module<ImpressoraConfigModule>(QStringLiteral("/impressora_config/")),
         Route::module<ComandasConfigModule>(QStringLiteral("/comandas_config/")),
         Route::module<ServidorConfigModule>(QStringLiteral("/servidor_config/"))})};
}
