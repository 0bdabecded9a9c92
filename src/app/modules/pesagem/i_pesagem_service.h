#pragma once

#include "app/modules/atendimento/atendimento_entity.h"
#include "app/modules/impressora_config/impressora_config_entity.h"
#include "app/modules/produto/produto_vendido_entity.h"
#include "app/modules/vinculacao/vinculacao_entity.h"

#include <QCoroTask>

#include <optional>

// The weighing's way to the back-end, the ticket printer and the stored pairing.
class IPesagemService {
public:
    virtual ~IPesagemService() = default;

    // The two products of the scale; none when the establishment configured none.
    virtual QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() = 0;
    // Sends and/or prints the service as the stored comanda settings say.
    virtual QCoro::Task<> enviarAtendimento(AtendimentoEntity atendimento,
                                            ImpressoraConfigEntity impressoraConfig) = 0;
    // Completes when the back-end still knows the pairing; when it says it does not, the stored
    // record is deleted and NaoVinculadoException raised again.
    virtual QCoro::Task<> validarVinculacao(VinculacaoEntity vinculacao) = 0;
    virtual QCoro::Task<> dispose() = 0;
};
