#include "comprovante/comprovante_service.h"

#include "comprovante/comprovante_documento.h"

#include <utility>

QCoro::Task<> ComprovanteService::imprimirComanda(AtendimentoEntity atendimento,
                                                  VinculacaoEntity vinculacao,
                                                  ImpressoraConfigEntity impressoraConfig,
                                                  ComandasConfigEntity comandasConfig) {
    ImprimirComandaDocumento documento(std::move(atendimento), std::move(impressoraConfig),
                                       std::move(vinculacao), std::move(comandasConfig));
    co_await documento.build();
}

AtendimentoEntity
ComprovanteService::atendimentoTeste(const ImpressoraConfigEntity &impressoraConfig) {
    AtendimentoEntity atendimento;
    atendimento.produto.descricao = QStringLiteral("Produto Teste");
    atendimento.produto.precoVenda = 50;
    atendimento.produto.idExterno = BaseEntityFields::gerarUuid();
    atendimento.produto.casasDecimaisUnidade = 3;
    atendimento.qtd = 2;
    atendimento.precoFinal = 100;
    if (impressoraConfig.imprimirCodigoBarras) {
        atendimento.numeroAtendimento = QStringLiteral("1234");
    }
    atendimento.livre = false;
    atendimento.precoPesagem = 100;
    atendimento.precoVendaKg = 50;
    atendimento.peso = 2;
    atendimento.avulso = false;
    atendimento.idVinculacao = BaseEntityFields::gerarUuid();
    return atendimento;
}

QCoro::Task<> ComprovanteService::imprimirTeste(ImpressoraConfigEntity impressoraConfig,
                                                VinculacaoEntity vinculacao) {
    AtendimentoEntity atendimento = atendimentoTeste(impressoraConfig);
    ComandasConfigEntity comandas(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa, true,
                                  QStringList());
    co_await imprimirComanda(std::move(atendimento), std::move(vinculacao),
                             std::move(impressoraConfig), std::move(comandas));
}
