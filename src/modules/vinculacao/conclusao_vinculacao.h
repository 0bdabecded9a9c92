#pragma once

#include "configuracao/i_configuracao_service.h"
#include "pairing/vinculacao.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "records/vinculacao/vinculacao_entity.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// What the pairing screen does with the pairing data: the pairing record is made and stored in
// the place of any earlier one, the test store's scale, printer and comanda settings in the same
// transaction, telemetry is told without waiting, and then the screen moves on (`navegar`, the
// route "vinculacao").
class ConclusaoVinculacao {
public:
    using Navegar = std::function<QCoro::Task<>()>;

    ConclusaoVinculacao(std::shared_ptr<IVinculacaoService> vinculacaoService,
                        std::shared_ptr<IConfiguracaoService> configuracaoService);

    // Stores the pairing (and the test store's settings) and reports it; returns the stored
    // record. Pairing data of an application without a back-end here fails with
    // AplicativoSemIntegracaoException before anything is stored; a storing failure is passed
    // on as it comes.
    VinculacaoEntity salvar(const DadosAplicativo &dados);

    // `salvar`, then `navegar` (when given). Failures are passed on, for the screen's error
    // dialog.
    QCoro::Task<> onVinculacao(DadosAplicativo dados, Navegar navegar);

private:
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::shared_ptr<IConfiguracaoService> m_configuracaoService;
};
