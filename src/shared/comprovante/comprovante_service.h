#pragma once

#include "comprovante/i_comprovante_service.h"

// Stateless: every call builds its own document, receipt and sending.
class ComprovanteService : public IComprovanteService {
public:
    QCoro::Task<> imprimirComanda(AtendimentoEntity atendimento, VinculacaoEntity vinculacao,
                                  ImpressoraConfigEntity impressoraConfig,
                                  ComandasConfigEntity comandasConfig) override;
    QCoro::Task<> imprimirTeste(ImpressoraConfigEntity impressoraConfig,
                                VinculacaoEntity vinculacao) override;
    QCoro::Task<EstadoImpressora> consultarStatus(ImpressoraConfigEntity impressoraConfig) override;

    // The service record of the test ticket; with the bar code option it carries number "1234".
    static AtendimentoEntity atendimentoTeste(const ImpressoraConfigEntity &impressoraConfig);
};
