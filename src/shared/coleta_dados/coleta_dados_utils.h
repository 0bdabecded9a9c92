#pragma once

#include "records/atendimento/atendimento_entity.h"
#include "records/balanca_config/balanca_config_entity.h"
#include "records/comandas_config/comandas_config_entity.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "telemetry/coleta_dados_evento_enum.h"
#include "telemetry/dados_evento.h"

#include <memory>
#include <optional>

// The two usage events of the system, built from its records. Both return at once: reading the
// stored pairing (through `vinculacaoService`), describing the device and posting run detached,
// and their failures only reach the console.
class ColetaDadosUtils {
public:
    ColetaDadosUtils() = delete;

    // A service was sent, with a snapshot of the scale, printer and comanda settings.
    static void enviouAtendimento(std::shared_ptr<IVinculacaoService> vinculacaoService,
                                  const AtendimentoEntity &atendimento,
                                  const BalancaConfigEntity &balancaConfig,
                                  const ComandasConfigEntity &comandasConfig,
                                  const ImpressoraConfigEntity &impressoraConfig);
    // The device was paired (`vinculacao` is the new pairing record).
    static void vinculacao(std::shared_ptr<IVinculacaoService> vinculacaoService,
                           const VinculacaoEntity &vinculacao);

    // { "atendimento", "balanca", "impressora", "comanda" }.
    static MapaJson detalheAtendimento(const AtendimentoEntity &atendimento,
                                       const BalancaConfigEntity &balancaConfig,
                                       const ComandasConfigEntity &comandasConfig,
                                       const ImpressoraConfigEntity &impressoraConfig);
    // { "idCliente", "aplicativo" }.
    static MapaJson detalheVinculacao(const VinculacaoEntity &vinculacao);
    // The event of `detalhe` completed with the stored pairing (`salva`, none when unpaired).
    static DadosEvento montarEvento(ColetaDadosEventoEnum evento, MapaJson detalhe,
                                    const std::optional<VinculacaoEntity> &salva);
};
