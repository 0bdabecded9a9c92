/*
 * Turns a service or a pairing into a usage event and sends it without making the caller wait. The
 * public entry points build the detail map from the caller's records first, then start `enviar`,
 * which ends early in test runs, reads the stored pairing, lets `montarEvento` complete the map
 * with it and awaits the sending. Nothing is kept between calls: what the coroutine needs travels
 * in its parameters.
 */
#include "coleta_dados/coleta_dados_utils.h"

#include "telemetry/coleta_dados.h"
#include "utils/async_guard.h"

namespace {

// An empty optional becomes a default QJsonValue, which is JSON null, so an unset choice stays
// distinct from an empty text.
template <typename Enum> QJsonValue textoOuNulo(const std::optional<Enum> &valor) {
    return valor ? QJsonValue(valor->displayText()) : QJsonValue();
}

// Plain text needs its own overload because QString has no `displayText()`; overload resolution
// prefers this non-template for an optional QString.
QJsonValue textoOuNulo(const std::optional<QString> &valor) {
    return valor ? QJsonValue(*valor) : QJsonValue();
}

// Parameters are taken by value because the callers do not wait: the coroutine frame must own the
// map and share the service after their references are gone.
QCoro::Task<> enviar(std::shared_ptr<IVinculacaoService> vinculacaoService, MapaJson detalhe,
                     ColetaDadosEventoEnum evento) {
    // Checked before the database is touched: a test run neither sends nor opens anything.
    if (ColetaDados::execucaoDeTeste()) {
        co_return;
    }
    // QCoro tasks start eagerly, so this read runs within the caller's call, before the first
    // suspension.
    const std::optional<VinculacaoEntity> salva = vinculacaoService->getFirst();
    co_await ColetaDados::event(ColetaDadosUtils::montarEvento(evento, std::move(detalhe), salva));
}

} // namespace

MapaJson ColetaDadosUtils::detalheAtendimento(const AtendimentoEntity &atendimento,
                                              const BalancaConfigEntity &balancaConfig,
                                              const ComandasConfigEntity &comandasConfig,
                                              const ImpressoraConfigEntity &impressoraConfig) {
    MapaJson dadosAtendimento;
    dadosAtendimento.inserir(QStringLiteral("numero"), textoOuNulo(atendimento.numeroAtendimento))
        .inserir(QStringLiteral("livre"), atendimento.livre)
        .inserir(QStringLiteral("peso"), atendimento.peso)
        .inserir(QStringLiteral("precoPesagem"), atendimento.precoPesagem)
        .inserir(QStringLiteral("precoVenda"), atendimento.precoVendaKg)
        .inserir(QStringLiteral("precoFinal"), atendimento.precoFinal)
        .inserir(QStringLiteral("avulso"), atendimento.avulso)
        .inserir(QStringLiteral("miniPdvElgin"), impressoraConfig.miniPdvElgin);

    // `tara` belongs to the outer record, while the connection settings come from this nested one.
    const BalancaConfig &config = balancaConfig.balancaConfig;
    MapaJson balanca;
    balanca.inserir(QStringLiteral("tara"), balancaConfig.tara)
        .inserir(QStringLiteral("modelo"), textoOuNulo(config.modeloBalanca))
        .inserir(QStringLiteral("porta"), textoOuNulo(config.porta))
        .inserir(QStringLiteral("baudRate"), config.baudRate)
        .inserir(QStringLiteral("stopBits"), textoOuNulo(config.stopBits))
        .inserir(QStringLiteral("parity"), textoOuNulo(config.parity))
        .inserir(QStringLiteral("bits"), config.bits)
        .inserir(QStringLiteral("sleep"), config.sleep)
        .inserir(QStringLiteral("tempoLimite"), config.tempoLimite);

    // The printer's enums are not optional, so their texts go in directly, without the null case.
    MapaJson impressora;
    impressora.inserir(QStringLiteral("habilitada"), impressoraConfig.habilitada)
        .inserir(QStringLiteral("imprimirCodigoBarras"), impressoraConfig.imprimirCodigoBarras)
        .inserir(QStringLiteral("tipoComunicacaoImpressora"),
                 impressoraConfig.tipoComunicacaoImpressora.displayText())
        .inserir(QStringLiteral("tamanhoBobina"), impressoraConfig.tamanhoBobinaImpressora.value())
        .inserir(QStringLiteral("configuracao"), impressoraConfig.configuracao.displayText());

    // Only the number of configured items is reported, not the items themselves.
    MapaJson comanda;
    comanda.inserir(QStringLiteral("tipo"), textoOuNulo(comandasConfig.tipo))
        .inserir(QStringLiteral("enviarAtendimento"), comandasConfig.enviarAtendimento)
        .inserir(QStringLiteral("qtdItens"), static_cast<int>(comandasConfig.itensComanda.size()));

    // The sections are nested only once filled, so the result does not depend on whether inserting
    // copies them.
    MapaJson detalhe;
    detalhe.inserir(QStringLiteral("atendimento"), dadosAtendimento)
        .inserir(QStringLiteral("balanca"), balanca)
        .inserir(QStringLiteral("impressora"), impressora)
        .inserir(QStringLiteral("comanda"), comanda);
    return detalhe;
}

// `montarEvento` later inserts these same two keys from the stored pairing, so a change to either
// key name must be made in both places.
MapaJson ColetaDadosUtils::detalheVinculacao(const VinculacaoEntity &vinculacao) {
    MapaJson detalhe;
    detalhe.inserir(QStringLiteral("idCliente"), vinculacao.idCliente)
        .inserir(QStringLiteral("aplicativo"), vinculacao.aplicativo.displayText());
    return detalhe;
}

DadosEvento ColetaDadosUtils::montarEvento(ColetaDadosEventoEnum evento, MapaJson detalhe,
                                           const std::optional<VinculacaoEntity> &salva) {
    // The detail distinguishes an unpaired device with nulls, whereas the event's own id falls
    // back to zero: a stored id of 42 gives 42 here and "42" below, no pairing gives null here and
    // "0" below.
    detalhe.inserir(QStringLiteral("aplicativo"),
                    salva ? QJsonValue(salva->aplicativo.displayText()) : QJsonValue());
    detalhe.inserir(QStringLiteral("idCliente"),
                    salva ? QJsonValue(salva->idCliente) : QJsonValue());
    DadosEvento dados;
    dados.evento = evento.displayText();
    dados.idCliente = QString::number(salva ? salva->idCliente : 0);
    // This field is constant; the paired application appears only inside the detail.
    dados.aplicativo = EnumAplicativo::quilora;
    dados.detalhe = std::move(detalhe);
    return dados;
}

void ColetaDadosUtils::enviouAtendimento(std::shared_ptr<IVinculacaoService> vinculacaoService,
                                         const AtendimentoEntity &atendimento,
                                         const BalancaConfigEntity &balancaConfig,
                                         const ComandasConfigEntity &comandasConfig,
                                         const ImpressoraConfigEntity &impressoraConfig) {
    // Covers what throws while the detail is built or the task is started; an exception inside the
    // body of `enviar` is held by its task instead.
    try {
        AsyncGuard::iniciarSemAguardar(
            enviar(std::move(vinculacaoService),
                   detalheAtendimento(atendimento, balancaConfig, comandasConfig, impressoraConfig),
                   ColetaDadosEventoEnum::enviouAtendimento));
    } catch (...) {
        AsyncGuard::reportarErroNaoTratado(std::current_exception());
    }
}

void ColetaDadosUtils::vinculacao(std::shared_ptr<IVinculacaoService> vinculacaoService,
                                  const VinculacaoEntity &vinculacao) {
    try {
        // The detail is built from the reference before `enviar` begins, so `vinculacao` need only
        // live for this call.
        AsyncGuard::iniciarSemAguardar(enviar(std::move(vinculacaoService),
                                              detalheVinculacao(vinculacao),
                                              ColetaDadosEventoEnum::vinculou));
    } catch (...) {
        AsyncGuard::reportarErroNaoTratado(std::current_exception());
    }
}
