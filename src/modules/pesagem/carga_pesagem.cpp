/*
 * Loads the weighing screen's data in one ordered pass and hands the outcome to the caller's
 * callbacks. iniciar runs one attempt through tentar, which receives whatever ler throws as a
 * failed result; after a failure repetir is launched in the scope and loops over the same tentar.
 * An attempt delivers a complete DadosCargaPesagem or nothing, so a late failure discards the
 * records already read. The retries use this object's services and interval, so it must outlive
 * them.
 */
#include "pesagem/carga_pesagem.h"

#include "hub/hub_atendimento.h"
#include "utils/resultado.h"

namespace {

// The stored record, or the failure that says it is missing.
template <typename T> T exigir(const std::optional<T> &registro, const QString &falta) {
    // Turning absence into an exception lets ler read in a straight line: the first missing record
    // ends the attempt.
    if (!registro) {
        throw AppException(falta);
    }
    return *registro;
}

} // namespace

CargaPesagem::CargaPesagem(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                           std::shared_ptr<IPesagemService> pesagemService,
                           std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
                           std::shared_ptr<IComandasConfigService> comandasConfigService,
                           std::shared_ptr<IVinculacaoService> vinculacaoService,
                           std::chrono::milliseconds repeticao)
    : m_balancaConfigService(std::move(balancaConfigService))
    , m_pesagemService(std::move(pesagemService))
    , m_impressoraConfigService(std::move(impressoraConfigService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_repeticao(repeticao) {}

QCoro::Task<> CargaPesagem::iniciar(CoroutineScope &escopo, Ouvintes ouvintes) {
    const bool carregou = co_await tentar(escopo, ouvintes, false);
    if (!carregou) {
        // repetir takes the callbacks by value because it runs on after this coroutine's frame is
        // gone.
        escopo.launch(repetir(escopo, std::move(ouvintes)));
    }
}

QCoro::Task<bool> CargaPesagem::tentar(CoroutineScope &escopo, const Ouvintes &ouvintes,
                                       bool repetindo) {
    // A retried load keeps the error on screen instead of showing its steps.
    std::function<void(const QString &)> passo = [&ouvintes, repetindo](const QString &texto) {
        if (!repetindo) {
            ouvintes.passo(texto);
        }
    };
    Resultado<DadosCargaPesagem> dados = co_await escopo.capturar(ler(escopo, passo));
    // Sent on success and failure alike, retries included, before the outcome is reported.
    ouvintes.passo(QString());
    if (!dados) {
        ouvintes.falhou(dados.erro());
        co_return false;
    }
    ouvintes.carregou(*dados);
    co_return true;
}

// A short network outage when the screen opened must not leave the scale dead until someone
// with the password comes by.
QCoro::Task<> CargaPesagem::repetir(CoroutineScope &escopo, Ouvintes ouvintes) {
    ouvintes.repetindo();
    bool carregou = false;
    while (!carregou) {
        // The pause counts from the end of the previous attempt: with a 10 s interval, an attempt
        // that takes 3 s is followed by the next one 13 s after it began.
        co_await escopo.sleep(m_repeticao);
        carregou = co_await tentar(escopo, ouvintes, true);
    }
}

QCoro::Task<DadosCargaPesagem> CargaPesagem::ler(CoroutineScope &escopo,
                                                 std::function<void(const QString &)> passo) {
    const std::shared_ptr<IPesagemService> servico = m_pesagemService;
    DadosCargaPesagem dados;
    passo(QStringLiteral("Buscando configurações..."));
    const std::optional<ProdutoVendidoEntity> produtos =
        co_await escopo.guard(servico->buscarProduto());
    // Checked ahead of the products, so with both missing the failure is NaoVinculadoException and
    // not "Produto não encontrado."
    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
    if (!vinculacao) {
        throw NaoVinculadoException();
    }
    dados.produtos = exigir(produtos, QStringLiteral("Produto não encontrado."));
    dados.vinculacao = *vinculacao;

    passo(QStringLiteral("Configurando impressora..."));
    dados.impressora = exigir(m_impressoraConfigService->getFirst(),
                              QStringLiteral("Impressora não está configurada."));

    passo(QStringLiteral("Configurando balança..."));
    // The :: picks the free function, which the member tentar would otherwise hide. A failure
    // caught here is raised again as an AppException that names the scale, so its original type
    // does not reach falhou.
    const Resultado<BalancaConfigEntity> balanca = ::tentar([this] {
        return exigir(m_balancaConfigService->getFirst(),
                      QStringLiteral("Balança não está configurada."));
    });
    if (!balanca) {
        throw AppException(QStringLiteral("Erro ao configurar a balança: ") + balanca.mensagem());
    }
    dados.balanca = *balanca;

    passo(QStringLiteral("Verificando comandas..."));
    dados.comandas =
        exigir(m_comandasConfigService->getFirst(), QStringLiteral("Comanda nao configurada."));

    // Before any plate is sold: what became of the sales in flight when the station stopped.
    dados.vendas = co_await escopo.guard(servico->resolverVendasPendentes());
    co_return dados;
}
