#pragma once

#include "pesagem/i_pesagem_service.h"
#include "records/balanca_config/i_balanca_config_service.h"
#include "records/comandas_config/i_comandas_config_service.h"
#include "records/impressora_config/i_impressora_config_service.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// What one load of the weighing screen read: the pairing, the products, the three settings
// records, and the journal's open sales once the back-end was asked about them.
struct DadosCargaPesagem {
    VinculacaoEntity vinculacao;
    ProdutoVendidoEntity produtos;
    ImpressoraConfigEntity impressora;
    BalancaConfigEntity balanca;
    ComandasConfigEntity comandas;
    QList<VendaPendente> vendas;
};

// The weighing screen's load and its retry. Each attempt reads everything, telling its steps; a
// first attempt that fails is tried again every `repeticao` in the background, quietly (no
// steps), until one succeeds. Whoever starts it applies what was read: nothing here touches the
// screen or the stores.
class CargaPesagem {
public:
    struct Ouvintes {
        // The step being read ("Buscando configurações..."), and "" once an attempt ended.
        std::function<void(const QString &passo)> passo;
        std::function<void(const DadosCargaPesagem &dados)> carregou;
        // An attempt failed; its cause.
        std::function<void(const std::exception_ptr &causa)> falhou;
        // The first attempt failed: the retries begin.
        std::function<void()> repetindo;
    };

    CargaPesagem(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                 std::shared_ptr<IPesagemService> pesagemService,
                 std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
                 std::shared_ptr<IComandasConfigService> comandasConfigService,
                 std::shared_ptr<IVinculacaoService> vinculacaoService,
                 std::chrono::milliseconds repeticao);

    // The first attempt; after a failure the retries run on in `escopo`. Completes after the
    // first attempt.
    QCoro::Task<> iniciar(CoroutineScope &escopo, Ouvintes ouvintes);

private:
    QCoro::Task<DadosCargaPesagem> ler(CoroutineScope &escopo,
                                       std::function<void(const QString &)> passo);
    QCoro::Task<bool> tentar(CoroutineScope &escopo, const Ouvintes &ouvintes, bool repetindo);
    QCoro::Task<> repetir(CoroutineScope &escopo, Ouvintes ouvintes);

    std::shared_ptr<IBalancaConfigService> m_balancaConfigService;
    std::shared_ptr<IPesagemService> m_pesagemService;
    std::shared_ptr<IImpressoraConfigService> m_impressoraConfigService;
    std::shared_ptr<IComandasConfigService> m_comandasConfigService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::chrono::milliseconds m_repeticao;
};
