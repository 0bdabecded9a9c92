/*
 * Turns pairing data into a record, stores it, reports it and then lets the screen move on. The
 * order matters: a failure while storing leaves `salvar` at once, so nothing is reported and no
 * navigation follows.
 */
#include "vinculacao/conclusao_vinculacao.h"

#include "coleta_dados/coleta_dados_utils.h"

ConclusaoVinculacao::ConclusaoVinculacao(std::shared_ptr<IVinculacaoService> vinculacaoService,
                                         std::shared_ptr<IConfiguracaoService> configuracaoService)
    : m_vinculacaoService(std::move(vinculacaoService))
    , m_configuracaoService(std::move(configuracaoService)) {
    if (!m_vinculacaoService || !m_configuracaoService) {
        throw AppException(QStringLiteral("ConclusaoVinculacao sem serviços de registro."));
    }
}

VinculacaoEntity ConclusaoVinculacao::salvar(const DadosAplicativo &dados) {
    VinculacaoEntity vinculacao = VinculacaoEntity::fromDadosAplicativo(dados);
    // Stays empty for other applications, so the pairing is then stored without scale, printer or
    // comanda settings.
    std::optional<RegistrosSalvos> lojaTeste;
    if (dados.aplicativo == AplicativoEnum::lojaTeste) {
        lojaTeste = RegistrosSalvos{BalancaConfigEntity::novo(), ImpressoraConfigEntity::mock(),
                                    ComandasConfigEntity::mock()};
    }
    m_configuracaoService->substituirVinculacao(vinculacao, std::move(lojaTeste));
    ColetaDadosUtils::vinculacao(m_vinculacaoService, vinculacao);
    return vinculacao;
}

QCoro::Task<> ConclusaoVinculacao::onVinculacao(DadosAplicativo dados, Navegar navegar) {
    salvar(dados);
    // Calling an empty std::function would throw. Awaiting the navigation lets its failure reach
    // the caller too.
    if (navegar) {
        co_await navegar();
    }
}
