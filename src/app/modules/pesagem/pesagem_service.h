/*
 * Runs the weighing operations as coroutines over three services shared with whoever built the
 * object. The HubAtendimento they need comes from hub(), also a coroutine, and the choice behind
 * it is held in m_hub, so the operations share one outcome.
 */
#pragma once

#include "app/modules/comandas_config/i_comandas_config_service.h"
#include "app/modules/pesagem/i_pesagem_service.h"
#include "app/modules/vinculacao/i_vinculacao_service.h"
#include "app/shared/comprovante/i_comprovante_service.h"

#include <memory>

class HubAtendimento;
class EscolhaHubPesagem;

class PesagemService : public IPesagemService {
public:
    // The back-end of the stored pairing is chosen once, here: when that fails, every operation
    // fails with the same error.
    PesagemService(std::shared_ptr<IComprovanteService> comprovanteService,
                   std::shared_ptr<IVinculacaoService> vinculacaoService,
                   std::shared_ptr<IComandasConfigService> comandasConfigService);
    ~PesagemService() override;

    QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() override;
    // Both entities are taken by value: a coroutine keeps its own copies across suspensions, where
    // a reference could outlive the caller's object.
    QCoro::Task<> enviarAtendimento(AtendimentoEntity atendimento,
                                    ImpressoraConfigEntity impressoraConfig) override;
    QCoro::Task<> validarVinculacao(VinculacaoEntity vinculacao) override;
    QCoro::Task<> dispose() override;

private:
    QCoro::Task<std::shared_ptr<HubAtendimento>> hub();

    std::shared_ptr<IComprovanteService> m_comprovanteService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::shared_ptr<IComandasConfigService> m_comandasConfigService;
    std::shared_ptr<EscolhaHubPesagem> m_hub;
};
