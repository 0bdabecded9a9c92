#pragma once

#include "comprovante/i_comprovante_service.h"
#include "pesagem/i_pesagem_service.h"
#include "records/comandas_config/i_comandas_config_service.h"
#include "records/vinculacao/i_vinculacao_service.h"

#include <memory>

class EscolhaHubPesagem;
class FabricaHubAtendimento;
class HubAtendimento;

class PesagemService : public IPesagemService {
public:
    // The back-end of the stored pairing is chosen once, here: when that fails, every operation
    // fails with the same error.
    PesagemService(std::shared_ptr<IComprovanteService> comprovanteService,
                   std::shared_ptr<IVinculacaoService> vinculacaoService,
                   std::shared_ptr<IComandasConfigService> comandasConfigService,
                   std::shared_ptr<FabricaHubAtendimento> fabricaHub);
    ~PesagemService() override;

    QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() override;
    QCoro::Task<> enviarAtendimento(AtendimentoEntity atendimento,
                                    ImpressoraConfigEntity impressoraConfig) override;
    QCoro::Task<EstadoImpressora>
    verificarImpressora(ImpressoraConfigEntity impressoraConfig) override;
    QCoro::Task<> reimprimirComanda(AtendimentoEntity atendimento,
                                    ImpressoraConfigEntity impressoraConfig) override;
    QCoro::Task<> validarVinculacao(VinculacaoEntity vinculacao) override;
    QCoro::Task<QList<VendaPendente>> resolverVendasPendentes() override;
    QCoro::Task<bool> isMock() override;
    QCoro::Task<> dispose() override;

private:
    QCoro::Task<std::shared_ptr<HubAtendimento>> hub();
    // After a failed send of the journaled `venda`: the numbered record when the back-end
    // stored it after all; otherwise the failure (the sale closed when it never happened),
    // or VendaEmDuvidaException when that cannot be known now.
    QCoro::Task<AtendimentoEntity> desfechoDaFalha(VendaPendente venda, std::exception_ptr falha,
                                                   std::shared_ptr<HubAtendimento> atendimentos);

    std::shared_ptr<IComprovanteService> m_comprovanteService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::shared_ptr<IComandasConfigService> m_comandasConfigService;
    std::shared_ptr<FabricaHubAtendimento> m_fabricaHub;
    std::shared_ptr<EscolhaHubPesagem> m_hub;
};
