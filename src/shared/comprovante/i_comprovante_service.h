#pragma once

#include "printer/status_impressora.h"
#include "records/atendimento/atendimento_entity.h"
#include "records/comandas_config/comandas_config_entity.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "records/vinculacao/vinculacao_entity.h"

#include <QCoroTask>

// Printing of comanda tickets.
class IComprovanteService {
public:
    virtual ~IComprovanteService() = default;

    // Completes when the ticket was sent (and a `modo1` printer's wait has passed); fails with
    // the error of any step.
    virtual QCoro::Task<> imprimirComanda(AtendimentoEntity atendimento,
                                          VinculacaoEntity vinculacao,
                                          ImpressoraConfigEntity impressoraConfig,
                                          ComandasConfigEntity comandasConfig) = 0;
    // A ticket of test data ("Produto Teste", 2 kg at 50) on the given printer settings.
    virtual QCoro::Task<> imprimirTeste(ImpressoraConfigEntity impressoraConfig,
                                        VinculacaoEntity vinculacao) = 0;
    // The printer's own state, asked when its settings say so (network and USB printers);
    // `semResposta` when it is not asked or does not answer in time.
    virtual QCoro::Task<EstadoImpressora>
    consultarStatus(ImpressoraConfigEntity impressoraConfig) = 0;
};
