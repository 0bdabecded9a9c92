#pragma once

#include "printer/status_impressora.h"
#include "records/atendimento/atendimento_entity.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "records/produto/produto_vendido_entity.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "utils/app_exception.h"
#include "vendas/diario_vendas.h"

#include <QCoroTask>

#include <optional>

// A sale whose send failed in a way that may still have stored it (an unanswered COMMIT, a server
// gone before it could be asked): it stays in the journal until the back-end tells, and no plate
// that could be it is sold meanwhile.
class VendaEmDuvidaException : public AppException {
public:
    using AppException::AppException;
};

// The weighing's way to the back-end, the ticket printer and the stored pairing.
class IPesagemService {
public:
    virtual ~IPesagemService() = default;

    // The two products of the scale; none when the establishment configured none.
    virtual QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() = 0;
    // Sends and/or prints the service as the stored comanda settings say. A sale sent to a real
    // back-end is written in the journal (DiarioVendas) first. A ticket that fails after the
    // back-end stored the service fails with ComandaNaoImpressaException, which carries the
    // numbered record for `reimprimirComanda`. A send whose fate is unknown fails with
    // VendaEmDuvidaException (the local server could not be asked) or AtendimentoIncertoException
    // (the cloud cannot be asked); both leave the sale in the journal.
    virtual QCoro::Task<> enviarAtendimento(AtendimentoEntity atendimento,
                                            ImpressoraConfigEntity impressoraConfig) = 0;
    // The state of the comanda printer before a sale: `semResposta` when comandas are not
    // printed, the test store sells, or the printer settings do not ask.
    virtual QCoro::Task<EstadoImpressora>
    verificarImpressora(ImpressoraConfigEntity impressoraConfig) = 0;
    // Prints the ticket of a service already stored (and numbered) again.
    virtual QCoro::Task<> reimprimirComanda(AtendimentoEntity atendimento,
                                            ImpressoraConfigEntity impressoraConfig) = 0;
    // Completes when the back-end still knows the pairing; when it says it does not, the stored
    // record is deleted and NaoVinculadoException raised again.
    virtual QCoro::Task<> validarVinculacao(VinculacaoEntity vinculacao) = 0;
    // The journal's open sales after asking the back-end about those whose fate is unknown:
    // stored ones are marked so (numbered), those that never happened closed, those the back-end
    // cannot tell marked `incerta` and written to the error log. Sales it could not ask about
    // now stay `enviando`.
    virtual QCoro::Task<QList<VendaPendente>> resolverVendasPendentes() = 0;
    // Whether the stored pairing is the test store's (its weights are simulated).
    virtual QCoro::Task<bool> isMock() = 0;
    virtual QCoro::Task<> dispose() = 0;
};
