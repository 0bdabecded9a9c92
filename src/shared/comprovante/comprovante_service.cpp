/*
 * Turns a print request into a ticket document, or asks a printer for its state. Both printing
 * paths move their records into an ImprimirComandaDocumento and await its build(), so an error
 * raised there reaches the caller. The status query first checks the settings and the connection
 * text, then picks the query by transport. Where there is nothing to ask, it answers semResposta
 * instead of failing.
 */
#include "comprovante/comprovante_service.h"

#include "comprovante/comprovante_documento.h"
#include "comprovante/impressao_comprovante_service.h"
#include "printer/usb_serial_connection.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <utility>

QCoro::Task<> ComprovanteService::imprimirComanda(AtendimentoEntity atendimento,
                                                  VinculacaoEntity vinculacao,
                                                  ImpressoraConfigEntity impressoraConfig,
                                                  ComandasConfigEntity comandasConfig) {
    // The document lives in this coroutine's frame, so it outlasts the awaited build().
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
    // The amounts agree with each other: 2 at 50 gives the final price 100, and the weighing
    // fields below repeat it as 2 at 50 per kg.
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
    // Made before impressoraConfig is moved into the document, because it reads the bar code
    // option from it.
    AtendimentoEntity atendimento = atendimentoTeste(impressoraConfig);
    ComandasConfigEntity comandas(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa, true,
                                  QStringList());
    ImprimirComandaDocumento documento(std::move(atendimento), std::move(impressoraConfig),
                                       std::move(vinculacao), std::move(comandas));
    // Has to be set before build(), which lays the ticket out.
    documento.teste = true;
    co_await documento.build();
}

QCoro::Task<EstadoImpressora>
ComprovanteService::consultarStatus(ImpressoraConfigEntity impressoraConfig) {
    if (!impressoraConfig.habilitada || !impressoraConfig.consultarStatus) {
        co_return EstadoImpressora::semResposta;
    }
    const std::optional<QString> conexao =
        ImpressaoComprovanteService::getStringConnectionImpressora(impressoraConfig);
    if (!conexao) {
        co_return EstadoImpressora::semResposta;
    }
    switch (impressoraConfig.tipoComunicacaoImpressora) {
    case EnumPrinterType::network: {
        const EstadoImpressora estado = co_await StatusImpressora::consultarRede(*conexao);
        co_return estado;
    }
    case EnumPrinterType::usbSerial: {
        // Blocking device calls: on a worker, like the USB print itself.
        const QString caminho = caminhoDoDispositivo(*conexao);
        // The lambda holds its own copy of the path, so the worker reads nothing from this
        // coroutine's frame.
        QFuture<EstadoImpressora> estado =
            QtConcurrent::run([caminho] { return StatusImpressora::consultarUsb(caminho); });
        const EstadoImpressora resultado = co_await estado;
        co_return resultado;
    }
    // Bluetooth has a connection text but no status query here, so it ends in semResposta like
    // sdk.
    case EnumPrinterType::bluetooth:
    case EnumPrinterType::sdk:
        break;
    }
    co_return EstadoImpressora::semResposta;
}
