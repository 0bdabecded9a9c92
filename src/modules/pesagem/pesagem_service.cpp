/*
 * Sells a weighed plate through the station's back-end, prints its ticket when the card type asks
 * for one, and settles sales whose outcome was left open. The constructor starts the choice of
 * back-end, and operations that talk to it get it from hub(), which waits for that choice.
 * DiarioVendas is the state the sale methods share: enviarAtendimento opens an entry before
 * sending and moves it on afterwards, and desfechoDaFalha works out what a failed send meant.
 * Entries still marked enviando are asked about again by resolverVendasPendentes.
 */
#include "pesagem/pesagem_service.h"

#include "comprovante/comanda_nao_impressa_exception.h"
#include "entity/base_entity_fields.h"
#include "hub/hub_atendimento.h"
#include "logs/log_utils.h"
#include "utils/async_guard.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QObject>

// The pending choice of the back-end, shared with the task that makes it.
class EscolhaHubPesagem : public QObject {
    Q_OBJECT

public:
    // True once the choice ended, well or badly: after a failure `hub` stays null and `erro` is
    // filled.
    bool pronto = false;
    std::shared_ptr<HubAtendimento> hub;
    std::exception_ptr erro;

Q_SIGNALS:
    // Emitted once, after `pronto` is set. A late caller must look at `pronto` instead, since the
    // signal does not come again.
    void escolhido();
};

namespace {

// Both pointers are taken by value so the coroutine holds them itself: the service may be
// destroyed while the choice is still running.
QCoro::Task<> escolherHub(std::shared_ptr<EscolhaHubPesagem> estado,
                          std::shared_ptr<FabricaHubAtendimento> fabricaHub) {
    try {
        estado->hub = co_await fabricaHub->newInstance();
    } catch (...) {
        // Kept instead of thrown, because nobody awaits this task; hub() hands it to its callers.
        estado->erro = std::current_exception();
    }
    // Set after a failure too, and before the signal: otherwise those waiting in hub() would never
    // resume.
    estado->pronto = true;
    Q_EMIT estado->escolhido();
}

// Empty both when the journal has no entry with this code and when the entry has no transaction id
// yet.
std::optional<qint64> txidDoDiario(const QString &codigo) {
    for (const VendaPendente &venda : DiarioVendas::pendentes()) {
        if (venda.codigo() == codigo) {
            return venda.txid;
        }
    }
    return std::nullopt;
}

// A sale the back-end cannot tell about: the cashier must check it, and the error log keeps it.
void marcarIncerta(const VendaPendente &venda) {
    DiarioVendas::marcar(venda.codigo(), SituacaoVenda::incerta);
    AsyncGuard::iniciarSemAguardar(
        LogUtils::saveLog(std::make_exception_ptr(AppException(venda.avisoNaoConfirmada()))));
}

} // namespace

PesagemService::PesagemService(std::shared_ptr<IComprovanteService> comprovanteService,
                               std::shared_ptr<IVinculacaoService> vinculacaoService,
                               std::shared_ptr<IComandasConfigService> comandasConfigService,
                               std::shared_ptr<FabricaHubAtendimento> fabricaHub)
    : m_comprovanteService(std::move(comprovanteService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_fabricaHub(std::move(fabricaHub))
    , m_hub(std::make_shared<EscolhaHubPesagem>()) {
    // A constructor cannot await, so the task runs on its own and leaves its result in the shared
    // state.
    AsyncGuard::iniciarSemAguardar(escolherHub(m_hub, m_fabricaHub));
}

PesagemService::~PesagemService() = default;

QCoro::Task<std::shared_ptr<HubAtendimento>> PesagemService::hub() {
    // The local copy keeps the state, and the signal being awaited, alive across the suspension.
    const std::shared_ptr<EscolhaHubPesagem> estado = m_hub;
    if (!estado->pronto) {
        co_await qCoro(estado.get(), &EscolhaHubPesagem::escolhido);
    }
    // The choice is not tried again: the stored exception is rethrown on each call.
    if (estado->erro) {
        std::rethrow_exception(estado->erro);
    }
    co_return std::shared_ptr<HubAtendimento>(estado->hub);
}

QCoro::Task<std::optional<ProdutoVendidoEntity>> PesagemService::buscarProduto() {
    const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
    std::optional<ProdutoVendidoEntity> produto = co_await atendimentos->buscarProduto();
    co_return produto;
}

// The card type decides the path. A reusable card is sent and never printed; a printed card is
// sent only if enviarAtendimento is on, then printed. So a printed card with that setting off gets
// no journal entry and only goes to the printer.
QCoro::Task<> PesagemService::enviarAtendimento(AtendimentoEntity atendimento,
                                                ImpressoraConfigEntity impressoraConfig) {
    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
    const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    // Without a card configuration nothing is sent, journaled or printed, and the call completes
    // normally.
    if (!comandas) {
        co_return;
    }
    const bool reutilizavel = comandas->tipo == EnumTipoComanda::comandaReutilizavel;
    const bool impressa = comandas->tipo == EnumTipoComanda::comandaImpressa;
    const bool enviado = comandas->enviarAtendimento || reutilizavel;
    const bool mock = co_await m_fabricaHub->isMock();
    // The earlier plate's sale is over: a new plate is being sold.
    DiarioVendas::fecharRegistradas();
    std::optional<VendaPendente> diario;
    // Only a real send to a paired back-end is journaled: the entry records the pairing's
    // application, which later tells whether this back-end can be asked about the sale.
    if (enviado && !mock && vinculacao) {
        // Must come before the copy into `venda`, so that the journal and the back-end receive the
        // same code. A code already present is kept.
        if (atendimento.codigoPedido.isEmpty()) {
            atendimento.codigoPedido = BaseEntityFields::gerarUuid();
        }
        VendaPendente venda;
        venda.atendimento = atendimento;
        venda.aplicativo = vinculacao->aplicativo.value();
        venda.tipoComanda = comandas->tipo.value();
        venda.dataHora = QDateTime::currentDateTime();
        // Written down before anything leaves: a journal that cannot take it sends nothing.
        DiarioVendas::abrir(venda);
        // Filled only after abrir() returned, so from here on a value in `diario` means the
        // journal has the entry.
        diario = venda;
    }
    if (enviado) {
        // The failure is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and settling it needs one.
        std::exception_ptr falhaEnvio;
        try {
            co_await atendimentos->enviarAtendimento(atendimento);
        } catch (...) {
            falhaEnvio = std::current_exception();
        }
        if (falhaEnvio) {
            // With no journal entry there is nothing to look the sale up by, so the failure goes
            // to the caller unchanged.
            if (!diario) {
                std::rethrow_exception(falhaEnvio);
            }
            // Only returns when the sale turned out stored after all.
            atendimento = co_await desfechoDaFalha(*diario, falhaEnvio, atendimentos);
        }
        if (diario) {
            // A printed card stops at registrada because its ticket is still to come; any other
            // type has nothing left to do.
            DiarioVendas::marcar(diario->codigo(),
                                 impressa ? SituacaoVenda::registrada : SituacaoVenda::concluida,
                                 atendimento);
        }
    }
    if (!impressa) {
        co_return;
    }
    if (!mock) {
        if (!vinculacao) {
            throw AppException(QStringLiteral("Vinculação não configurada"));
        }
        // The record the back-end may just have numbered: the ticket shows that number.
        std::optional<QString> falha;
        try {
            co_await m_comprovanteService->imprimirComanda(atendimento, *vinculacao,
                                                           impressoraConfig, *comandas);
        } catch (const AppException &e) {
            // If nothing was sent, no sale is stored and the printing error itself is the outcome.
            // Exceptions that are not AppException pass through in both cases.
            if (!enviado) {
                throw;
            }
            falha = e.message();
        }
        if (falha) {
            // The sale is stored: the cashier needs its number and a way to print it again.
            throw ComandaNaoImpressaException(atendimento, *falha);
        }
        // Reached only when the ticket printed; after a failed print the entry remains registrada.
        if (diario) {
            DiarioVendas::marcar(diario->codigo(), SituacaoVenda::concluida);
        }
    }
}

QCoro::Task<AtendimentoEntity>
PesagemService::desfechoDaFalha(VendaPendente venda, std::exception_ptr falha,
                                std::shared_ptr<HubAtendimento> atendimentos) {
    try {
        // Rethrown only to sort it by type: an uncertain answer ends here, and any other failure
        // goes on to the checks below.
        std::rethrow_exception(falha);
    } catch (const AtendimentoIncertoException &) {
        // The request left and its answer did not come: nothing is sent again.
        marcarIncerta(venda);
        throw;
    } catch (...) {
    }
    // Read from the journal again, because the caller's copy was made before the send.
    venda.txid = txidDoDiario(venda.codigo());
    if (!venda.txid) {
        // No COMMIT ever left (or the back-end takes no transaction id and answered): the
        // failure is the outcome.
        DiarioVendas::fechar(venda.codigo());
        std::rethrow_exception(falha);
    }
    std::optional<ConsultaVenda> consulta;
    try {
        // A failed query is swallowed and leaves `consulta` empty, which counts as not knowing.
        // The caller must hear about the sale, not about the query.
        consulta = co_await atendimentos->consultarVenda(venda.codigo(), venda.txid);
    } catch (...) {
    }
    // The entry is neither marked nor closed here, so it stays available to
    // resolverVendasPendentes.
    if (!consulta || consulta->destino == ConsultaVenda::Destino::desconhecido) {
        // Asked again in the background; the plate waits for the answer.
        throw VendaEmDuvidaException(mensagemDoErro(falha));
    }
    if (consulta->destino == ConsultaVenda::Destino::ausente) {
        DiarioVendas::fechar(venda.codigo());
        std::rethrow_exception(falha);
    }
    // Rebuilt from the journaled record, adding only the number the back-end gave it.
    AtendimentoEntity numerado = venda.atendimento;
    numerado.numeroAtendimento = consulta->numeroAtendimento;
    co_return numerado;
}

QCoro::Task<QList<VendaPendente>> PesagemService::resolverVendasPendentes() {
    const QList<VendaPendente> abertas = DiarioVendas::pendentes();
    bool perguntar = false;
    // Looked at first so that hub() is awaited only if there is something to ask: a failed choice
    // of back-end then does not prevent listing the other entries.
    for (const VendaPendente &venda : abertas) {
        perguntar = perguntar || venda.situacao == SituacaoVenda::enviando;
    }
    if (perguntar) {
        const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
        const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
        for (const VendaPendente &venda : abertas) {
            if (venda.situacao != SituacaoVenda::enviando) {
                continue;
            }
            if (!vinculacao || vinculacao->aplicativo.value() != venda.aplicativo) {
                // Sent to a back-end this station is no longer paired with: nobody to ask.
                marcarIncerta(venda);
                continue;
            }
            std::optional<ConsultaVenda> consulta;
            try {
                consulta = co_await atendimentos->consultarVenda(venda.codigo(), venda.txid);
            } catch (const std::exception &e) {
                // Only logged: the sale keeps its enviando mark for a later call, and the loop
                // goes on to the next one.
                qDebug().noquote() << "venda" << venda.codigo() << "sem resposta:" << e.what();
            }
            if (!consulta) {
                continue;
            }
            switch (consulta->destino) {
            case ConsultaVenda::Destino::armazenada: {
                AtendimentoEntity numerado = venda.atendimento;
                numerado.numeroAtendimento = consulta->numeroAtendimento;
                // The back-end confirms the sale, not the ticket, so a printed card goes to
                // registrada and not to concluida.
                DiarioVendas::marcar(venda.codigo(),
                                     venda.comandaImpressa() ? SituacaoVenda::registrada
                                                             : SituacaoVenda::concluida,
                                     numerado);
                break;
            }
            case ConsultaVenda::Destino::ausente:
                DiarioVendas::fechar(venda.codigo());
                break;
            // Here an answer of desconhecido is final: once marked incerta, the sale is skipped by
            // later calls. In desfechoDaFalha the same answer leaves the entry open.
            case ConsultaVenda::Destino::desconhecido:
                marcarIncerta(venda);
                break;
            }
        }
    }
    // Read again, since the loop may have marked or closed entries of the first list.
    co_return DiarioVendas::pendentes();
}

// semResposta is also the result when the printer is not asked at all: no card configuration, a
// card type that is not printed, or mock mode.
QCoro::Task<EstadoImpressora>
PesagemService::verificarImpressora(ImpressoraConfigEntity impressoraConfig) {
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    if (!comandas || comandas->tipo != EnumTipoComanda::comandaImpressa) {
        co_return EstadoImpressora::semResposta;
    }
    const bool mock = co_await m_fabricaHub->isMock();
    if (mock) {
        co_return EstadoImpressora::semResposta;
    }
    const std::shared_ptr<IComprovanteService> comprovantes = m_comprovanteService;
    const EstadoImpressora estado = co_await comprovantes->consultarStatus(impressoraConfig);
    co_return estado;
}

// Only prints: it does not send the sale or change the journal, and a printing failure reaches the
// caller as it is.
QCoro::Task<> PesagemService::reimprimirComanda(AtendimentoEntity atendimento,
                                                ImpressoraConfigEntity impressoraConfig) {
    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    if (!vinculacao || !comandas) {
        throw AppException(QStringLiteral("Vinculação não configurada"));
    }
    const std::shared_ptr<IComprovanteService> comprovantes = m_comprovanteService;
    co_await comprovantes->imprimirComanda(std::move(atendimento), *vinculacao,
                                           std::move(impressoraConfig), *comandas);
}

QCoro::Task<> PesagemService::validarVinculacao(VinculacaoEntity vinculacao) {
    const std::shared_ptr<HubAtendimento> atendimentos = co_await hub();
    try {
        co_await atendimentos->validarVinculacao(vinculacao.idVinculacaoAplicativo);
    } catch (const NaoVinculadoException &) {
        // Only NaoVinculadoException removes the stored pairing; other failures, such as a lost
        // connection, leave it in place. The deletion time is set before the record is handed
        // over, and the rethrow tells the caller.
        vinculacao.base().dataHoraDeletado = QDateTime::currentDateTime();
        m_vinculacaoService->deletar(vinculacao);
        throw;
    }
}

QCoro::Task<bool> PesagemService::isMock() {
    const std::shared_ptr<FabricaHubAtendimento> fabrica = m_fabricaHub;
    const bool mock = co_await fabrica->isMock();
    co_return mock;
}

QCoro::Task<> PesagemService::dispose() {
    const std::shared_ptr<EscolhaHubPesagem> estado = m_hub;
    // Does not go through hub(), which would wait for a pending choice or rethrow a failed one.
    if (!estado->pronto || !estado->hub) {
        co_return;
    }
    co_await estado->hub->dispose();
}

#include "pesagem_service.moc"
