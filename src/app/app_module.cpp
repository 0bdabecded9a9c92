#include "app/app_module.h"

#include "autenticacao/autenticacao_module.h"
#include "configuracao/configuracao_module.h"
#include "core/app_controller.h"
#include "pesagem/pesagem_module.h"
#include "splash/splash_module.h"
#include "vinculacao/vinculacao_module.h"

std::vector<ModuleImport> AppModule::imports() const {
    return {importar<VinculacaoModule>(), importar<ConfiguracaoModule>(),
            importar<PesagemModule>()};
}

void AppModule::binds(Injector &injector) const {
    injector.addSingleton<AppController>(
        [](Injector &) { return std::make_shared<AppController>(); });
}

// Every return to "/" runs the start screen again: it decides between pairing and weighing.
// "/autenticacao" is the password in front of settings that are stored but cannot be read.
std::vector<Route> AppModule::routes() const {
    return {
        Route::module<SplashModule>(QStringLiteral("/")),
        Route::module<VinculacaoModule>(QStringLiteral("/vincular")),
        Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes")),
        Route::module<AutenticacaoModule>(QStringLiteral("/autenticacao")),
    };
}
