/*
 * Reads the stored pairing record and turns its application into a back-end object. One helper
 * does the reading for both creation and the test-store question, so a missing or invalid record
 * gives the same errors in each. The connection tests create a back-end first and then ask it, so
 * a creation failure reaches their caller too. Errors thrown inside the coroutines surface when
 * the task is awaited.
 */
#include "hub/hub_atendimento.h"

#include "records/leitura_registro.h"

namespace {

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
        // Any other invalid column keeps its original exception, with the table and column it
        // names.
        throw;
    }
    if (!vinculacao) {
        throw AppException(QStringLiteral("Vinculação não configurada"));
    }
    return *vinculacao;
}

} // namespace

FabricaHubAtendimento::FabricaHubAtendimento(std::shared_ptr<IVinculacaoService> vinculacaoService,
                                             Backends backends)
    : m_vinculacaoService(std::move(vinculacaoService))
    , m_backends(std::move(backends)) {}

QCoro::Task<std::shared_ptr<HubAtendimento>> FabricaHubAtendimento::newInstance() const {
    const VinculacaoEntity vinculacao = vinculacaoArmazenada(*m_vinculacaoService);
    const int posicao = vinculacao.aplicativo.index();
    const Criar *criar = nullptr;
    if (posicao == VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::trama).index()) {
        criar = &m_backends.trama;
    } else if (posicao == VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::orbe).index()) {
        criar = &m_backends.orbe;
    } else if (posicao == VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::lojaTeste).index()) {
        criar = &m_backends.lojaTeste;
    }
    // Null when no position matched, empty when that back-end has no maker; calling an empty one
    // would throw std::bad_function_call instead of this message.
    if (!criar || !*criar) {
        throw AppException(QStringLiteral("Aplicativo inválido."));
    }
    co_return (*criar)();
}

QCoro::Task<bool> FabricaHubAtendimento::isMock() const {
    const VinculacaoEntity vinculacao = vinculacaoArmazenada(*m_vinculacaoService);
    co_return vinculacao.aplicativo == VinculacaoAplicativoEnum::lojaTeste;
}

QCoro::Task<bool>
FabricaHubAtendimento::testarConexao(std::shared_ptr<FabricaHubAtendimento> fabrica, QString host,
                                     QString porta) {
    const std::shared_ptr<HubAtendimento> hub = co_await fabrica->newInstance();
    co_return co_await hub->testarConexao(std::move(host), std::move(porta));
}

QCoro::Task<bool>
FabricaHubAtendimento::testarConexao(std::shared_ptr<FabricaHubAtendimento> fabrica,
                                     const VinculacaoEntity &vinculacao) {
    // Not a coroutine itself: host and port are copied out before it returns, so `vinculacao` need
    // not outlive the task.
    return testarConexao(std::move(fabrica), vinculacao.host.value_or(QString()),
                         vinculacao.porta.value_or(QString()));
}
