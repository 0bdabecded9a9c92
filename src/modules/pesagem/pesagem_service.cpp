#include "pesagem/pesagem_service.h"

#include "comprovante/comanda_nao_impressa_exception.h"
#include "hub/hub_atendimento.h"
#include "utils/async_guard.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QObject>

// The pending choice of the back-end, shared with the task that makes it.
class EscolhaHubPesagem : public QObject {
    Q_OBJECT

public:
    bool pronto = false;
    std::shared_ptr<HubAtendimento> hub;
    std::exception_ptr erro;

Q_SIGNALS:
    void escolhido();
};

namespace {

QCoro::Task<> escolherHub(std::shared_ptr<EscolhaHubPesagem> estado,
                          std::shared_ptr<FabricaHubAtendimento> fabricaHub) {
    try {
        estado->hub = co_await fabricaHub->newInstance();
    } catch (...) {
        estado->erro = std::current_exception();
    }
    estado->pronto = true;
    Q_EMIT estado->escolhido();
}

} // namespace

PesagemService::PesagemService(std::shared_ptr<IComprovanteService> comprovanteService,
                               std::shared_ptr<IVinculacaoService> vinculacaoService,
                               std::shared_ptr<IComandasConfigService> comandasConfigService,
                               std::shared_ptr<FabricaHubAtendimento> fabricaHub)
    : m_comprovanteService(std::move(comprovanteService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_fabricaHub(std::move(fabricaHub))
    , m_hub(std::make_shared<EscolhaHubPesagem>()) {
    AsyncGuard::iniciarSemAguardar(escolherHub(m_hub, m_fabricaHub));
}

PesagemService::~PesagemService() = default;

QCoro::Task<std::shared_ptr<HubAtendimento>> PesagemService::hub() {
    const std::shared_ptr<EscolhaHubPesagem> estado = m_hub;
    if (!estado->pronto) {
        co_await qCoro(estado.get(), &EscolhaHubPesagem::escolhido);
    }
    if (estado->erro) {
        std::rethrow_exception(estado->erro);
    }
    co_return std::shared_ptr<HubAtendimento>(estado->hub);
}

QCoro::Task<std::optional<ProdutoVendidoEntity>> PesagemService::buscarProduto() {
    const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
    std::optional<ProdutoVendidoEntity> produto = co_await atendimentos->buscarProduto();
    co_return produto;
}

QCoro::Task<> PesagemService::enviarAtendimento(AtendimentoEntity atendimento,
                                                ImpressoraConfigEntity impressoraConfig) {
    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
    const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    if (!comandas) {
        co_return;
    }
    const bool reutilizavel = comandas->tipo == EnumTipoComanda::comandaReutilizavel;
    const bool enviado = comandas->enviarAtendimento || reutilizavel;
    if (enviado) {
        co_await atendimentos->enviarAtendimento(atendimento);
    }
    if (comandas->tipo != EnumTipoComanda::comandaImpressa) {
        co_return;
    }
    const bool mock = co_await m_fabricaHub->isMock();
    if (!mock) {
        if (!vinculacao) {
            throw AppException(QStringLiteral("Vinculação não configurada"));
        }
        // The record the back-end may just have numbered: the ticket shows that number.
        std::optional<QString> falha;
        try {
            co_await m_comprovanteService->imprimirComanda(atendimento, *vinculacao,
                                                           impressoraConfig, *comandas);
        } catch (const AppException &e) {
            if (!enviado) {
                throw;
            }
            falha = e.message();
        }
        if (falha) {
            // The sale is stored: the cashier needs its number and a way to print it again.
            throw ComandaNaoImpressaException(atendimento, *falha);
        }
    }
}

QCoro::Task<EstadoImpressora>
PesagemService::verificarImpressora(ImpressoraConfigEntity impressoraConfig) {
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    if (!comandas || comandas->tipo != EnumTipoComanda::comandaImpressa) {
        co_return EstadoImpressora::semResposta;
    }
    const bool mock = co_await m_fabricaHub->isMock();
    if (mock) {
        co_return EstadoImpressora::semResposta;
    }
    const std::shared_ptr<IComprovanteService> comprovantes = m_comprovanteService;
    const EstadoImpressora estado = co_await comprovantes->consultarStatus(impressoraConfig);
    co_return estado;
}

QCoro::Task<> PesagemService::reimprimirComanda(AtendimentoEntity atendimento,
                                                ImpressoraConfigEntity impressoraConfig) {
    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    if (!vinculacao || !comandas) {
        throw AppException(QStringLiteral("Vinculação não configurada"));
    }
    const std::shared_ptr<IComprovanteService> comprovantes = m_comprovanteService;
    co_await comprovantes->imprimirComanda(std::move(atendimento), *vinculacao,
                                           std::move(impressoraConfig), *comandas);
}

QCoro::Task<> PesagemService::validarVinculacao(VinculacaoEntity vinculacao) {
    const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
    try {
        co_await atendimentos->validarVinculacao(vinculacao.idVinculacaoAplicativo);
    } catch (const NaoVinculadoException &) {
        vinculacao.base().dataHoraDeletado = QDateTime::currentDateTime();
        m_vinculacaoService->deletar(vinculacao);
        throw;
    }
}

QCoro::Task<bool> PesagemService::isMock() {
    const std::shared_ptr<FabricaHubAtendimento> fabrica = m_fabricaHub;
    const bool mock = co_await fabrica->isMock();
    co_return mock;
}

QCoro::Task<> PesagemService::dispose() {
    const std::shared_ptr<EscolhaHubPesagem> estado = m_hub;
    if (!estado->pronto || !estado->hub) {
        co_return;
    }
    co_await estado->hub->dispose();
}

#include "pesagem_service.moc"
