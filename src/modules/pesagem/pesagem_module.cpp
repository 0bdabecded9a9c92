#include "pesagem/pesagem_module.h"

#include "autenticacao/autenticacao_module.h"
#include "backends/orbe_cloud_api.h"
#include "backends/trama_database.h"
#include "balanca_config/balanca_config_module.h"
#include "comandas_config/comandas_config_module.h"
#include "comprovante/comprovante_service.h"
#include "core/app_controller.h"
#include "hub/hub_atendimento_mock.h"
#include "hub/hub_atendimento_orbe.h"
#include "hub/hub_atendimento_trama.h"
#include "impressora_config/impressora_config_module.h"
#include "pesagem/pesagem_controller.h"
#include "pesagem/pesagem_page.h"
#include "pesagem/pesagem_service.h"
#include "vinculacao/vinculacao_module.h"

#include <QCoroSignal>

namespace {

// A back-end made by the registry when the factory asks for it. Weak: the factory lives in
// objects that the registry itself holds.
template <typename T> FabricaHubAtendimento::Criar doRegistro(Injector &injector) {
    return [registro = injector.weak_from_this()]() -> std::shared_ptr<HubAtendimento> {
        const std::shared_ptr<Injector> atual = registro.lock();
        if (!atual) {
            throw AppException(QStringLiteral("Módulo de pesagem encerrado."));
        }
        return atual->get<T>();
    };
}

// The settings button's way in: the password page on top of the weighing. The push ends when
// the password page leaves; when it left for the settings, the weighing stays paused until it is
// the top page again or has itself left the stack (leaving the settings starts everything anew).
QCoro::Task<> abrirAutenticacao(QPointer<Router> router, QPointer<QWidget> pagina) {
    if (!router) {
        throw AppException(QStringLiteral("Navegação indisponível."));
    }
    co_await router->empilhar(QStringLiteral("autenticacao/"));
    while (router && router->naPilha(pagina) && router->paginaAtual() != pagina) {
        co_await qCoro(router.data(), &Router::pilhaMudou);
    }
}

} // namespace

std::vector<ModuleImport> PesagemModule::imports() const {
    return {importar<BalancaConfigModule>(), importar<ImpressoraConfigModule>(),
            importar<VinculacaoModule>(), importar<ComandasConfigModule>()};
}

void PesagemModule::binds(Injector &injector) const {
    injector.addFactory<IComprovanteService>(
        [](Injector &) { return std::make_shared<ComprovanteService>(); });
    injector.addFactory<TramaDatabase>([](Injector &i) {
        // Shorter limits only where a test registered them.
        const TramaLimites limites =
            i.has<TramaLimites>() ? *i.get<TramaLimites>() : TramaLimites{};
        return std::make_shared<TramaDatabase>(i.get<IVinculacaoService>(), limites);
    });
    injector.addFactory<OrbeCloudApi>([](Injector &i) {
        // Shorter limits only where a test registered them.
        const OrbeCloudApi::Limites limites = i.has<OrbeCloudApi::Limites>()
                                                  ? *i.get<OrbeCloudApi::Limites>()
                                                  : OrbeCloudApi::Limites{};
        return std::make_shared<OrbeCloudApi>(i.get<IVinculacaoService>(), limites);
    });
    injector.addFactory<HubAtendimentoTrama>(
        [](Injector &i) { return std::make_shared<HubAtendimentoTrama>(i.get<TramaDatabase>()); });
    injector.addFactory<HubAtendimentoOrbe>(
        [](Injector &i) { return std::make_shared<HubAtendimentoOrbe>(i.get<OrbeCloudApi>()); });
    injector.addFactory<HubAtendimentoMock>(
        [](Injector &) { return std::make_shared<HubAtendimentoMock>(); });
    injector.addFactory<FabricaHubAtendimento>([](Injector &i) {
        return std::make_shared<FabricaHubAtendimento>(
            i.get<IVinculacaoService>(),
            FabricaHubAtendimento::Backends{doRegistro<HubAtendimentoTrama>(i),
                                            doRegistro<HubAtendimentoOrbe>(i),
                                            doRegistro<HubAtendimentoMock>(i)});
    });
    injector.addFactory<IPesagemService>([](Injector &i) {
        return std::make_shared<PesagemService>(
            i.get<IComprovanteService>(), i.get<IVinculacaoService>(),
            i.get<IComandasConfigService>(), i.get<FabricaHubAtendimento>());
    });
    // The test store's plates are simulated; every other pairing weighs on the scale.
    injector.addFactory<FontePesagem>([](Injector &i) -> std::shared_ptr<FontePesagem> {
        const TemposPesagem tempos =
            i.has<TemposPesagem>() ? *i.get<TemposPesagem>() : TemposPesagem{};
        bool lojaTeste = false;
        try {
            const std::optional<VinculacaoEntity> vinculacao =
                i.get<IVinculacaoService>()->getFirst();
            lojaTeste = vinculacao && vinculacao->aplicativo == VinculacaoAplicativoEnum::lojaTeste;
        } catch (const std::exception &) {
            // An unreadable pairing fails the load with its own text; the scale is the default.
        }
        if (lojaTeste) {
            return std::make_shared<FontePesagemSimulada>(tempos.esperaMock);
        }
        return std::make_shared<FontePesagemBalanca>(tempos.periodoPolling);
    });
    injector.addSingleton<PesagemController>([](Injector &i) {
        const TemposPesagem tempos =
            i.has<TemposPesagem>() ? *i.get<TemposPesagem>() : TemposPesagem{};
        return std::make_shared<PesagemController>(
            i.get<IBalancaConfigService>(), i.get<IPesagemService>(),
            i.get<IImpressoraConfigService>(), i.get<IComandasConfigService>(),
            i.get<IVinculacaoService>(), i.get<FontePesagem>(), tempos);
    });
}

std::vector<Route> PesagemModule::routes() const {
    return {Route::page(QStringLiteral("/"),
                        [](Injector &i, const std::any &) -> QWidget * {
                            // The root's singleton puts the window in full screen once.
                            if (i.has<AppController>()) {
                                i.get<AppController>();
                            }
                            auto *pagina = new PesagemPage(i.get<PesagemController>(),
                                                           i.get<FabricaHubAtendimento>());
                            const QPointer<Router> router = i.get<Router>().get();
                            const QPointer<QWidget> esta = pagina;
                            pagina->abrirAutenticacao = [router, esta] {
                                return abrirAutenticacao(router, esta);
                            };
                            return pagina;
                        }),
            Route::module<AutenticacaoModule>(QStringLiteral("/autenticacao/"))};
}
