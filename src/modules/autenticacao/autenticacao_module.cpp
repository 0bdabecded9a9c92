#include "autenticacao/autenticacao_module.h"

#include "autenticacao/autenticacao_controller.h"
#include "autenticacao/autenticacao_page.h"
#include "autenticacao/autenticacao_service.h"
#include "configuracao/configuracao_module.h"

namespace {

AutenticacaoTempos tempos(Injector &injector) {
    return injector.has<AutenticacaoTempos>() ? *injector.get<AutenticacaoTempos>()
                                              : AutenticacaoTempos{};
}

} // namespace

void AutenticacaoModule::binds(Injector &injector) const {
    injector.addFactory<IAutenticacaoService>([](Injector &i) {
        return std::make_shared<AutenticacaoService>(i.get<FabricaHubAtendimento>(),
                                                     tempos(i).limiteVerificacao);
    });
    injector.addFactory<AutenticacaoController>([](Injector &i) {
        return std::make_shared<AutenticacaoController>(i.get<IAutenticacaoService>(), tempos(i));
    });
}

std::vector<Route> AutenticacaoModule::routes() const {
    return {
        Route::page(QStringLiteral("/"),
                    [](Injector &i, const std::any &) -> QWidget * {
                        return new AutenticacaoPage(i.get<AutenticacaoController>(),
                                                    i.get<Router>().get());
                    }),
        Route::module<ConfiguracaoModule>(QStringLiteral("/configuracoes")),
    };
}
