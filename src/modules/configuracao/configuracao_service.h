/*
 * Declares the settings service that ties four record services together, so that callers can load,
 * check and save the settings as a unit. It holds no records itself: each call receives them or
 * reads them afresh, and the rules are checked again on each save. The contract of each operation
 * is documented on the interface.
 */
#pragma once

#include "configuracao/i_configuracao_service.h"
#include "records/balanca_config/i_balanca_config_service.h"
#include "records/comandas_config/i_comandas_config_service.h"
#include "records/impressora_config/i_impressora_config_service.h"
#include "records/vinculacao/i_vinculacao_service.h"

#include <memory>

class ConfiguracaoService : public IConfiguracaoService {
public:
    /* The first three services are required and a null one makes the constructor throw; the
       pairing service may be left out. */
    ConfiguracaoService(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                        std::shared_ptr<IComandasConfigService> comandasConfigService,
                        std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
                        std::shared_ptr<IVinculacaoService> vinculacaoService = nullptr);

    RegistrosConfiguracao load() override;
    void validar(const BalancaConfigEntity &balanca, const ImpressoraConfigEntity &impressora,
                 const ComandasConfigEntity &comandas) override;
    RegistrosSalvos saveOrUpdateInTransaction(BalancaConfigEntity balanca,
                                              ImpressoraConfigEntity impressora,
                                              ComandasConfigEntity comandas) override;
    RegistrosSalvos saveOrUpdateInTransaction(VinculacaoEntity &vinculacao,
                                              BalancaConfigEntity balanca,
                                              ImpressoraConfigEntity impressora,
                                              ComandasConfigEntity comandas) override;
    void substituirVinculacao(VinculacaoEntity &vinculacao,
                              std::optional<RegistrosSalvos> lojaTeste) override;

private:
    /* Shared with whoever passed them in, and never null once construction has succeeded. */
    std::shared_ptr<IBalancaConfigService> m_balancaConfigService;
    std::shared_ptr<IComandasConfigService> m_comandasConfigService;
    std::shared_ptr<IImpressoraConfigService> m_impressoraConfigService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
};
