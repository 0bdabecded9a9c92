/*
 * Runs the weighing screen: load() reads the configuration, then starts a loop that opens the
 * scale and feeds its weights to the stabiliser. The stabiliser's status callbacks drive the sale,
 * from tare and price checks through the comanda to the sending. A round of the loop ends through
 * its ConclusaoMonitor, and failures come back as Falha values, to be handled once the controller
 * is known to exist. Coroutines copy m_vivo before suspending and test it, then m_descartado,
 * before using members again. dispose() ends the loop, the stabiliser, the monitor and the
 * service.
 */
#include "app/modules/pesagem/pesagem_controller.h"

#include "app/modules/produto/produto_vendido_store.h"
#include "app/shared/hub/hub_atendimento.h"
#include "app/shared/utils/coleta_dados_utils.h"
#include "app/shared/utils/log_utils.h"
#include "scale/balanca_exception.h"
#include "utils/async_guard.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

// The one-shot end of a monitoring round: the monitor's error, the end of a simulated weighing
// or the controller's disposal. The wake-up goes through the event loop, so it never resumes the
// loop from inside the monitor's own callback.
class ConclusaoMonitor : public QObject {
    Q_OBJECT

public:
    // Only the first call counts, so a later error or a disposal cannot replace the outcome
    // already stored.
    void concluir(std::exception_ptr erro = {}) {
        if (m_concluido) {
            return;
        }
        m_concluido = true;
        m_erro = std::move(erro);
        QTimer::singleShot(0, this, [this] { Q_EMIT concluiu(); });
    }

    // Completes when concluded; raises the monitor's error, if any.
    QCoro::Task<> aguardar() {
        // When concluir() ran before the wait began, the signal may already have been emitted; the
        // flag avoids waiting for it forever.
        if (!m_concluido) {
            co_await qCoro(this, &ConclusaoMonitor::concluiu);
        }
        if (m_erro) {
            std::rethrow_exception(m_erro);
        }
    }

Q_SIGNALS:
    void concluiu();

private:
    bool m_concluido = false;
    // Null for an ordinary end, which aguardar() then reports by simply returning.
    std::exception_ptr m_erro;
};

namespace {

// The failure of `tarefa`, or none. g++ 12 may destroy a try block's locals twice when the block
// suspends, so every step that can fail runs as a task of its own and is caught here.
struct Falha {
    // Null when the task ended without throwing.
    std::exception_ptr erro;
};

// Turns an exception into a value, so the caller can first check that the controller still exists
// and only then decide what to do with the error.
QCoro::Task<Falha> capturarErro(QCoro::Task<> tarefa) {
    Falha falha;
    try {
        co_await std::move(tarefa);
    } catch (...) {
        falha.erro = std::current_exception();
    }
    co_return falha;
}

// The service must outlive its own disposal even when the controller is gone.
QCoro::Task<> descartarServico(std::shared_ptr<IPesagemService> servico) {
    co_await servico->dispose();
}

} // namespace

// Delegates with a default-built Tempos, so both constructors share one set-up.
PesagemController::PesagemController(
    std::shared_ptr<IBalancaConfigService> balancaConfigService,
    std::shared_ptr<IPesagemService> pesagemService,
    std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
    std::shared_ptr<IComandasConfigService> comandasConfigService,
    std::shared_ptr<IVinculacaoService> vinculacaoService, QObject *parent)
    : PesagemController(std::move(balancaConfigService), std::move(pesagemService),
                        std::move(impressoraConfigService), std::move(comandasConfigService),
                        std::move(vinculacaoService), Tempos{}, parent) {}

// The stores start from novo() entities, so the getters and the stabiliser's callbacks have
// objects to work on before load() has read anything.
PesagemController::PesagemController(
    std::shared_ptr<IBalancaConfigService> balancaConfigService,
    std::shared_ptr<IPesagemService> pesagemService,
    std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
    std::shared_ptr<IComandasConfigService> comandasConfigService,
    std::shared_ptr<IVinculacaoService> vinculacaoService, Tempos tempos, QObject *parent)
    : QObject(parent)
    , m_balancaConfigService(std::move(balancaConfigService))
    , m_pesagemService(std::move(pesagemService))
    , m_impressoraConfigService(std::move(impressoraConfigService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_tempos(tempos)
    , m_balancaConfig(BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo()))
    , m_comandasConfig(ComandasConfigStoreFactory::fromEntity(ComandasConfigEntity::novo()))
    , m_impressoraConfig(ImpressoraConfigFactory::fromEntity(ImpressoraConfigEntity::novo())) {
    // Until the first load the weighing has configuration stores of its own.
    m_pesagem = std::make_shared<PesagemStore>(
        BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo()),
        ComandasConfigStoreFactory::fromEntity(ComandasConfigEntity::novo()), QString(),
        ProdutoVendidoStoreFactory::fromEntity(ProdutoVendidoEntity::novo()));
    // Kept as the last announced colours; the setters compare against them to decide whether
    // coresChanged is due.
    m_corStatus = corStatus();
    m_corTexto = corTexto();

    m_estabilizadorPeso = std::make_unique<EstabilizadorPeso>(
        [this](EnumStatusLeitura statusLeitura) { return _statusChanged(statusLeitura); },
        m_tempos.estabilizador);
    // Always the current weighing: load replaces it.
    m_pesoSubscription = connect(m_estabilizadorPeso.get(), &EstabilizadorPeso::pesoEstavel, this,
                                 [this](double peso) { m_pesagem->setPeso(peso); });
}

PesagemController::~PesagemController() {
    // Runs while the members still exist. The loop it wakes resumes later from the event loop,
    // finds the flag below false and ends without touching the controller.
    dispose();
    // Not freed: suspended tasks may still look at it after the controller is gone.
    *m_vivo = false;
}

// The colours are announced apart from the status: going from coloqueOPrato to aguardePesagem
// emits statusChanged but not coresChanged, as both are orange. While an error message is set the
// colours stay red whatever the status.
void PesagemController::setStatus(EnumStatusPesagem status) {
    if (status == m_status) {
        return;
    }
    m_status = status;
    Q_EMIT statusChanged(m_status);
    const QColor antesStatus = m_corStatus;
    const QColor antesTexto = m_corTexto;
    m_corStatus = corStatus();
    m_corTexto = corTexto();
    if (antesStatus != m_corStatus || antesTexto != m_corTexto) {
        Q_EMIT coresChanged();
    }
}

void PesagemController::setLoadingMessage(const QString &mensagem) {
    if (mensagem != m_loadingMessage) {
        m_loadingMessage = mensagem;
        Q_EMIT loadingMessageChanged();
    }
}

// The message takes part in the colours, so they are worked out again here: an error over an
// orange status turns them red, and clearing it brings the status colours back.
void PesagemController::setMensagemErro(std::optional<QString> mensagem) {
    if (mensagem == m_mensagemErro) {
        return;
    }
    m_mensagemErro = std::move(mensagem);
    Q_EMIT mensagemErroChanged();
    const QColor antesStatus = m_corStatus;
    const QColor antesTexto = m_corTexto;
    m_corStatus = corStatus();
    m_corTexto = corTexto();
    if (antesStatus != m_corStatus || antesTexto != m_corTexto) {
        Q_EMIT coresChanged();
    }
}

bool PesagemController::hasError() const {
    // A message of blanks alone does not count as an error and leaves the status colours in place.
    return m_mensagemErro && !m_mensagemErro->trimmed().isEmpty();
}

QString PesagemController::mensagemErroFormatada() const {
    QString texto = m_mensagemErro.value_or(QString());
    // Every occurrence is removed, not just a leading one: "Exception: sem porta" becomes "SEM
    // PORTA".
    texto.remove(QStringLiteral("Exception: "));
    return texto.toUpper();
}

QColor PesagemController::corStatus() const {
    return hasError() ? EnumStatusPesagem::vermelho : m_status.corStatus();
}

QColor PesagemController::corTexto() const {
    return hasError() ? EnumStatusPesagem::vermelho : m_status.corTexto();
}

// Swaps the store object itself, so whoever holds the former one has to fetch the new one on
// pesagemChanged.
void PesagemController::definirPesagem(std::shared_ptr<PesagemStore> pesagem) {
    m_pesagem = std::move(pesagem);
    Q_EMIT pesagemChanged();
}

// Waits, then tells whether the caller may go on. False means the controller was destroyed or
// disposed meanwhile, and the caller must return without using its members.
QCoro::Task<bool> PesagemController::dormir(std::chrono::milliseconds espera) {
    bool *const vivo = m_vivo;
    co_await QCoro::sleepFor(espera);
    // The order matters: m_descartado is a member and may be read only when the flag says the
    // controller exists.
    co_return *vivo && !m_descartado;
}

QCoro::Task<> PesagemController::load() {
    if (m_descartado) {
        co_return;
    }
    bool *const vivo = m_vivo;
    // The failure is held back until the check below, because setErro works on members.
    const Falha falha = co_await capturarErro(_carregar());
    const std::exception_ptr erro = falha.erro;
    if (!*vivo) {
        co_return;
    }
    if (erro && !m_descartado) {
        // The cause is neither shown nor logged: the screen gives one fixed text.
        setErro(std::make_exception_ptr(BuscarConfigException()));
    }
    // Runs on success and failure alike, so the loading text does not outlast the load.
    setLoadingMessage(QString());
}

// Each missing record throws and stops the sequence, so monitoring starts only when products,
// pairing, printer, scale and comandas were all found.
QCoro::Task<> PesagemController::_carregar() {
    bool *const vivo = m_vivo;
    // A copy of its own keeps the service alive during the wait even if the controller goes.
    const std::shared_ptr<IPesagemService> servico = m_pesagemService;
    setLoadingMessage(QStringLiteral("Buscando configurações..."));
    const std::optional<ProdutoVendidoEntity> produtos = co_await servico->buscarProduto();
    if (!*vivo || m_descartado) {
        co_return;
    }
    m_vinculacao = m_vinculacaoService->getFirst();
    if (!m_vinculacao) {
        throw NaoVinculadoException();
    }
    if (!produtos) {
        throw AppException(QStringLiteral("Produto não encontrado."));
    }
    // From here on the weighing shares the controller's configuration stores.
    definirPesagem(std::make_shared<PesagemStore>(
        m_balancaConfig, m_comandasConfig, m_vinculacao->idVinculacaoAplicativo,
        ProdutoVendidoStoreFactory::fromEntity(*produtos)));

    setLoadingMessage(QStringLiteral("Configurando impressora..."));
    const std::optional<ImpressoraConfigEntity> impressora = m_impressoraConfigService->getFirst();
    if (!impressora) {
        throw AppException(QStringLiteral("Impressora não está configurada."));
    }
    m_impressoraConfig->atualizarInstanciaImpressoraConfig(*impressora);

    setLoadingMessage(QStringLiteral("Configurando balança..."));
    _configuracaoBalanca();

    setLoadingMessage(QStringLiteral("Verificando comandas..."));
    const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
    if (!comandas) {
        throw AppException(QStringLiteral("Comanda nao configurada."));
    }
    m_comandasConfig->atualizarInstanciaComandasConfig(*comandas);

    // Not awaited, as the loop lasts until disposal: load() would otherwise not reach the line
    // that clears the loading message.
    AsyncGuard::iniciarSemAguardar(_iniciarMonitoramento());
}

void PesagemController::_configuracaoBalanca() {
    try {
        const std::optional<BalancaConfigEntity> balanca = m_balancaConfigService->getFirst();
        if (!balanca) {
            throw AppException(QStringLiteral("Balança não está configurada."));
        }
        // Updated in place, not replaced: the weighing created in _carregar already points to this
        // same store and so sees the new values.
        m_balancaConfig->atualizarInstanciaBalancaConfig(*balanca);
    } catch (...) {
        // Also catches the exception thrown just above, so a missing record and a failed read both
        // carry the same prefix.
        throw AppException(QStringLiteral("Erro ao configurar a balança: ") +
                           mensagemDoErro(std::current_exception()));
    }
}

QCoro::Task<> PesagemController::_iniciarMonitoramento() {
    // g++ 12 may destroy the temporary of a co_await written inside a condition twice, which
    // frees a running coroutine: every co_await here and below is a statement of its own.
    bool continuar = true;
    while (continuar) {
        continuar = co_await _proximaRodada();
    }
}

// Runs one pass and returns whether another should follow. False is returned only once the
// controller is gone or disposed; an error leads to a wait and a new round.
QCoro::Task<bool> PesagemController::_proximaRodada() {
    bool *const vivo = m_vivo;
    if (!*vivo || !m_monitorando) {
        co_return false;
    }
    // Tested between rounds, so a pause does not end a round already waiting on the scale.
    if (m_leituraPausada) {
        const bool ativo = co_await dormir(m_tempos.pausa);
        co_return ativo;
    }
    // A fixed port needs no proof. Set again in each round because the error path below clears the
    // flag.
    if (!m_balancaConfig->portaAutomatica()) {
        m_portaConfirmada = true;
    }
    // A plain pointer into the round: g++ 12 may destroy a shared pointer handed to a coroutine
    // twice. Deleted through the event loop, as the round may end inside the signal's emission.
    ConclusaoMonitor *const sinal = new ConclusaoMonitor;
    // Lets dispose() reach the signal of the current round and wake it.
    m_sinalAtual = sinal;
    const Falha falha = co_await capturarErro(_rodada(sinal));
    const std::exception_ptr erro = falha.erro;
    // The signal has no parent, so this has to come before the early returns or the object would
    // leak.
    sinal->deleteLater();
    if (!*vivo || m_descartado) {
        co_return false;
    }
    // A round without error, such as a simulated weighing, leads straight to the next.
    if (!erro) {
        co_return true;
    }
    setErro(erro, stackTraceDoErro(erro));
    // Ended before the waits, so the failed monitor is gone by the time the next round opens
    // another.
    descartarMonitor();
    const bool ativo = co_await dormir(m_tempos.esperaAposErro);
    if (!ativo) {
        co_return false;
    }
    // An error before any port was confirmed means detection is still going on: the message is
    // cleared and the detecting status shown during a second wait.
    if (!m_portaConfirmada) {
        // Must precede setStatus, since the reset itself sets coloqueOPrato.
        _resetarLeitura();
        setStatus(EnumStatusPesagem::detectandoPortaAutomaticamente);
        const bool detectando = co_await dormir(m_tempos.esperaDeteccao);
        if (!detectando) {
            co_return false;
        }
    } else {
        // With an automatic port, the next round's first weight has to prove the port again before
        // anything is sold.
        m_portaConfirmada = false;
    }
    AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(erro));
    co_return true;
}

// Opens the weight source and stays suspended until the signal concludes. A monitor error leaves
// here as an exception, which _proximaRodada receives as a Falha.
QCoro::Task<> PesagemController::_rodada(ConclusaoMonitor *sinal) {
    bool *const vivo = m_vivo;
    const bool mock = co_await HubAtendimento::isMock(m_vinculacaoService);
    if (!*vivo || m_descartado) {
        co_return;
    }
    if (mock) {
        co_await _lerPesoMock(sinal);
    } else {
        // Named, with plain captures only: g++ 12 may destroy the temporaries of a co_await
        // expression twice, which is harmless only for trivially copyable callbacks. The monitor
        // reports one error and is disposed before the signal is deleted.
        const BalancaConfig config = m_balancaConfig->toEntity().balancaConfig;
        // The flag is captured as a pointer beside `this`, because a weight may be reported once
        // the controller no longer exists.
        const LeituraBalanca::OnPeso onPeso = [this, vivo](double peso) {
            if (*vivo && !m_descartado) {
                AsyncGuard::iniciarSemAguardar(m_estabilizadorPeso->verificarPeso(peso));
            }
        };
        const LeituraBalanca::OnError onError =
            [sinal](const std::exception_ptr &falha, const QString &) { sinal->concluir(falha); };
        std::unique_ptr<MonitorPesoSubscription> monitor = co_await LeituraBalanca::monitorarPeso(
            config, onPeso, onError, std::nullopt, m_tempos.periodoPolling);
        if (!*vivo || m_descartado) {
            // Disposed while the port was being opened: the monitor goes with it.
            co_return;
        }
        // Held as a member so that dispose() and the error path can end it.
        m_monitorPeso = std::move(monitor);
    }
    if (!*vivo || m_descartado) {
        co_return;
    }
    // Reached once the port is open, so a message left by the previous round disappears only now.
    // After a simulated weighing this returns the screen to its starting prompt.
    _resetarLeitura();
    // With a real scale this lasts until the monitor fails.
    co_await sinal->aguardar();
}

QCoro::Task<> PesagemController::_lerPesoMock(ConclusaoMonitor *sinal) {
    const bool ativo = co_await dormir(m_tempos.esperaMock);
    if (!ativo) {
        co_return;
    }
    // bounded(500) gives 0 to 499, so the weight lies between 0.000 and 0.499; 250 gives 0.25.
    const double peso = QRandomGenerator::global()->bounded(500) / 1000.0;
    // A different weight becomes the stabiliser's candidate at once; an equal one already is.
    AsyncGuard::iniciarSemAguardar(m_estabilizadorPeso->verificarPeso(peso));
    // Set directly, so the screen shows the simulated weight without waiting for the stabiliser to
    // call it steady.
    m_pesagem->setPeso(peso);
    setStatus(EnumStatusPesagem::retireOPrato);
    const bool concluir = co_await dormir(m_tempos.esperaMock);
    if (!concluir) {
        co_return;
    }
    // Comes before _rodada reaches aguardar(), which finds the signal concluded and returns at
    // once.
    sinal->concluir();
}

// Called by the stabiliser with its reading status. A steady weight is either sold or, after an
// unconfirmed port, used only to confirm it.
QCoro::Task<> PesagemController::_statusChanged(EnumStatusLeitura statusLeitura) {
    if (m_descartado) {
        co_return;
    }
    switch (statusLeitura) {
    case EnumStatusLeitura::pesado:
        if (m_portaConfirmada) {
            setStatus(EnumStatusPesagem::retireOPrato);
            co_await _pesoLido();
        } else {
            // The detected port's first weight only proves the port: it is not sold.
            setStatus(EnumStatusPesagem::portaDetectadaRetireOPeso);
            m_portaConfirmada = true;
        }
        break;
    case EnumStatusLeitura::pesando:
        setStatus(EnumStatusPesagem::aguardePesagem);
        break;
    case EnumStatusLeitura::semPeso:
        // While a comanda is awaited the plate may already be off the scale; resetting then would
        // wipe the weight about to be sold.
        if (!m_aguardandoLeituraDaComanda) {
            _resetarLeitura();
        }
        break;
    }
}

// Runs the sale and sorts its failure by type, which decides whether the screen shows a status, a
// message or nothing new.
QCoro::Task<> PesagemController::_pesoLido() {
    bool *const vivo = m_vivo;
    const Falha falha = co_await capturarErro(_venderPeso());
    const std::exception_ptr erro = falha.erro;
    if (!erro || !*vivo || m_descartado) {
        co_return;
    }
    try {
        std::rethrow_exception(erro);
    } catch (const AtendimentoException &) {
        // Only the status changes, so the screen keeps the fixed text of that status and no error
        // message is set.
        setStatus(EnumStatusPesagem::erroEnvioAtendimento);
    } catch (const BalancaException &) {
        // A scale failure belongs to the monitoring loop.
    } catch (...) {
        setErro(erro, stackTraceDoErro(erro));
    }
}

QCoro::Task<> PesagemController::_venderPeso() {
    const std::shared_ptr<PesagemStore> pesagem = m_pesagem;
    const double tara = pesagem->temTaraConfigurada() ? m_balancaConfig->tara() : 0;
    // The net weight replaces the gross one in the store: 0.450 with a tare of 0.300 leaves 0.150,
    // and 0.300 leaves 0, which is refused below. Running this twice on one reading would take the
    // tare off twice.
    pesagem->setPeso(pesagem->peso() - tara);
    if (pesagem->peso() <= 0) {
        setStatus(EnumStatusPesagem::erroPesagemComTara);
        co_return;
    }
    if (pesagem->valorVenda() <= 0) {
        setStatus(EnumStatusPesagem::erroPesagemValorZerado);
        co_return;
    }
    setStatus(m_comandasConfig->isComandaImpressa() ? EnumStatusPesagem::aguardeImpressao
                                                    : EnumStatusPesagem::aguardePesagem);
    // Tested before the printed kind, so a configuration that answers yes to both waits for a
    // card. With neither, nothing is sent from here.
    if (m_comandasConfig->isComandaReutilizavel()) {
        setStatus(EnumStatusPesagem::leituraComanda);
        co_await _aguardarComanda();
    } else if (m_comandasConfig->isComandaImpressa()) {
        co_await enviarAtendimento();
    }
}

// Polls the flag until toogleAguardandoLeituraDaComanda clears it, then sends. The sale is dropped
// when the limit passes.
QCoro::Task<> PesagemController::_aguardarComanda() {
    QElapsedTimer inicio;
    inicio.start();
    m_aguardandoLeituraDaComanda = true;
    // In nanoseconds to match nsecsElapsed(); a limit of 1 s becomes 1000000000.
    const auto limite = std::chrono::nanoseconds(m_tempos.limiteComanda).count();
    while (m_aguardandoLeituraDaComanda) {
        // Tested before each sleep, so the wait can exceed the limit by about one
        // verificacaoComanda interval.
        if (inicio.nsecsElapsed() > limite) {
            _resetarLeitura();
            co_return;
        }
        const bool ativo = co_await dormir(m_tempos.verificacaoComanda);
        if (!ativo) {
            co_return;
        }
    }
    co_await enviarAtendimento();
}

// Repeats the weight and price checks of _venderPeso, since it can be called without passing
// through there and the values may have changed during the comanda wait.
QCoro::Task<> PesagemController::enviarAtendimento() {
    if (m_descartado) {
        co_return;
    }
    // The local pointer keeps this store for the whole send, even if load() puts another in
    // m_pesagem during the wait.
    const std::shared_ptr<PesagemStore> pesagem = m_pesagem;
    if (pesagem->peso() <= 0) {
        setStatus(EnumStatusPesagem::erroPesagemComTara);
        const bool ativo = co_await dormir(m_tempos.esperaErroPesagem);
        // The prompt returns after the wait only if the controller is still in use.
        if (ativo) {
            setStatus(EnumStatusPesagem::coloqueOPrato);
        }
        co_return;
    }
    if (pesagem->valorVenda() <= 0) {
        setStatus(EnumStatusPesagem::erroPesagemValorZerado);
        const bool ativo = co_await dormir(m_tempos.esperaErroPesagem);
        if (ativo) {
            setStatus(EnumStatusPesagem::coloqueOPrato);
        }
        co_return;
    }
    setStatus(EnumStatusPesagem::aguarde);
    // While reading is paused the service is not called, yet the status still moves on to
    // retireOPrato.
    if (!m_leituraPausada) {
        bool *const vivo = m_vivo;
        const std::shared_ptr<IPesagemService> servico = m_pesagemService;
        // A failure leaves from here without reaching the telemetry or retireOPrato; on the
        // weighing path _pesoLido receives it.
        co_await servico->enviarAtendimento(pesagem->toAtendimento(),
                                            m_impressoraConfig->toEntity());
        if (!*vivo || m_descartado) {
            co_return;
        }
        // A fresh record: telemetry never carries the number the back-end assigned.
        ColetaDadosUtils::enviouAtendimento(pesagem->toAtendimento(), m_balancaConfig->toEntity(),
                                            m_comandasConfig->toEntity(),
                                            m_impressoraConfig->toEntity());
    }
    setStatus(EnumStatusPesagem::retireOPrato);
}

// Returns number, flag, status, weight and error to the start of a weighing. Callers that want
// another status must set it afterwards.
void PesagemController::_resetarLeitura() {
    m_pesagem->setNumeroComanda(QString());
    m_aguardandoLeituraDaComanda = false;
    setStatus(EnumStatusPesagem::coloqueOPrato);
    m_pesagem->setPeso(0);
    setMensagemErro(std::nullopt);
}

void PesagemController::toogleAguardandoLeituraDaComanda() {
    // A flip, not a clear: one call during the wait ends it, while a second before the next poll
    // would turn it back on.
    m_aguardandoLeituraDaComanda = !m_aguardandoLeituraDaComanda;
}

void PesagemController::pausarLeitura() {
    m_leituraPausada = true;
}

void PesagemController::retomarLeitura() {
    m_leituraPausada = false;
}

QCoro::Task<> PesagemController::salvarVinculacao(VinculacaoEntity vinculacao) {
    // Saved first, so when the save throws the pairing held in memory stays as it was.
    m_vinculacaoService->saveOrUpdate(vinculacao);
    m_vinculacao = vinculacao;
    co_return;
}

// Does nothing for a null error; otherwise logs the text, then chooses what the screen shows.
void PesagemController::setErro(const std::exception_ptr &error, const QString &stackTrace) {
    if (!error) {
        return;
    }
    const QString texto = LogUtils::textoDoErro(error);
    qDebug().noquote() << texto;
    if (!stackTrace.isEmpty()) {
        qDebug().noquote() << stackTrace;
    }
    // Rethrown only to learn its type: a BuscarConfigException shows its own message, the rest the
    // text already logged.
    try {
        std::rethrow_exception(error);
    } catch (const BuscarConfigException &e) {
        setMensagemErro(e.message());
    } catch (...) {
        setMensagemErro(texto);
    }
}

// The null test lets the error path and dispose() both call this, in whichever order they come.
void PesagemController::descartarMonitor() {
    if (m_monitorPeso) {
        m_monitorPeso->dispose();
        m_monitorPeso.reset();
    }
}

void PesagemController::dispose() {
    // Makes a second call do nothing, as the destructor also calls this after an explicit
    // disposal.
    if (m_descartado) {
        return;
    }
    // Set before the steps below, so callbacks they may set off already find the controller
    // disposed.
    m_descartado = true;
    m_monitorando = false;
    // The task receives its own shared pointer and can finish after the controller is destroyed.
    AsyncGuard::iniciarSemAguardar(descartarServico(m_pesagemService));
    disconnect(m_pesoSubscription);
    m_estabilizadorPeso->dispose();
    descartarMonitor();
    // Wakes the loop waiting on the monitor so that it ends.
    if (m_sinalAtual) {
        // Has no effect if the round has already concluded with an error; that error stays.
        m_sinalAtual->concluir();
        m_sinalAtual.clear();
    }
}

#include "pesagem_controller.moc"
