/*
 * Picks the HubAtendimento implementation that matches the stored pairing. newInstance reads the
 * pairing, looks its application up in a table of factories and hands the pairing service to the
 * factory found; isMock reads the same pairing but builds nothing. The table is shared by the
 * whole process, and registrarFabrica changes what later newInstance calls build.
 */
#include "app/shared/hub/hub_atendimento.h"

#include "app/modules/leitura_registro.h"
#include "app/modules/vinculacao/vinculacao_service.h"
#include "app/shared/hub/hub_atendimento_mock.h"
#include "app/shared/hub/hub_atendimento_trama.h"
#include "app/shared/hub/orbe/hub_atendimento_orbe.h"

#include <QHash>

namespace {

// Factories by position of the application in declaration order.
QHash<int, HubAtendimento::Fabrica> &fabricas() {
    // Built on first use, so a registration made during static initialisation already finds the
    // three default entries.
    static QHash<int, HubAtendimento::Fabrica> tabela{
        {VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::trama).index(),
         [](std::shared_ptr<IVinculacaoService> vinculacaoService)
             -> std::shared_ptr<HubAtendimento> {
             return std::make_shared<HubAtendimentoTrama>(std::move(vinculacaoService));
         }},
        {VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::orbe).index(),
         [](std::shared_ptr<IVinculacaoService> vinculacaoService)
             -> std::shared_ptr<HubAtendimento> {
             return std::make_shared<HubAtendimentoOrbe>(std::move(vinculacaoService));
         }},
        {VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::lojaTeste).index(),
         [](std::shared_ptr<IVinculacaoService>) -> std::shared_ptr<HubAtendimento> {
             return std::make_shared<HubAtendimentoMock>();
         }},
    };
    return tabela;
}

// Turns the two expected failures, an unknown application number and no pairing at all, into
// messages of their own; other invalid columns keep their original exception.
VinculacaoEntity vinculacaoArmazenada(IVinculacaoService &vinculacaoService) {
    std::optional<VinculacaoEntity> vinculacao;
    try {
        vinculacao = vinculacaoService.getFirst();
    } catch (const RegistroInvalidoException &e) {
        // A stored application number outside the known ones.
        if (e.tabela() == QLatin1String("vinculacao") &&
            e.coluna() == QLatin1String("aplicativo")) {
            throw AppException(QStringLiteral("Aplicativo inválido."));
        }
        throw;
    }
    if (!vinculacao) {
        throw AppException(QStringLiteral("Vinculação não configurada"));
    }
    return *vinculacao;
}

} // namespace

QCoro::Task<std::shared_ptr<HubAtendimento>> HubAtendimento::newInstance() {
    return newInstance(std::make_shared<VinculacaoService>());
}

QCoro::Task<std::shared_ptr<HubAtendimento>>
HubAtendimento::newInstance(std::shared_ptr<IVinculacaoService> vinculacaoService) {
    // Read before the service is moved into the factory below, since the pointer is empty after
    // that.
    const VinculacaoEntity vinculacao = vinculacaoArmazenada(*vinculacaoService);
    const auto fabrica = fabricas().constFind(vinculacao.aplicativo.index());
    // An empty factory can be registered, and calling one would throw std::bad_function_call, so
    // it counts as an unknown application.
    if (fabrica == fabricas().constEnd() || !*fabrica) {
        throw AppException(QStringLiteral("Aplicativo inválido."));
    }
    co_return (*fabrica)(std::move(vinculacaoService));
}

QCoro::Task<bool> HubAtendimento::isMock() {
    return isMock(std::make_shared<VinculacaoService>());
}

QCoro::Task<bool> HubAtendimento::isMock(std::shared_ptr<IVinculacaoService> vinculacaoService) {
    const VinculacaoEntity vinculacao = vinculacaoArmazenada(*vinculacaoService);
    // Looks at the pairing alone: a factory registered in place of the lojaTeste one does not
    // change the answer.
    co_return vinculacao.aplicativo == VinculacaoAplicativoEnum::lojaTeste;
}

void HubAtendimento::registrarFabrica(VinculacaoAplicativoEnum aplicativo, Fabrica fabrica) {
    // Replaces an existing entry for the same application.
    fabricas().insert(aplicativo.index(), std::move(fabrica));
}
