#include "pesagem/pesagem_controller.h"

#include "coleta_dados/coleta_dados_utils.h"
#include "comprovante/comanda_nao_impressa_exception.h"
#include "entity/base_entity_fields.h"
#include "hub/hub_atendimento.h"
#include "logs/log_utils.h"
#include "records/produto/produto_vendido_store.h"
#include "scale/balanca_exception.h"
#include "utils/async_guard.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The service must outlive its own disposal even when the controller is gone.
QCoro::Task<> descartarServico(std::shared_ptr<IPesagemService> servico) {
    co_await servico->dispose();
}

// Deletes a round's end signal through the event loop: the round may end inside its emission.
struct ApagarDepois {
    void operator()(QObject *objeto) const { objeto->deleteLater(); }
};

} // namespace

PesagemController::PesagemController(
    std::shared_ptr<IBalancaConfigService> balancaConfigService,
    std::shared_ptr<IPesagemService> pesagemService,
    std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
    std::shared_ptr<IComandasConfigService> comandasConfigService,
    std::shared_ptr<IVinculacaoService> vinculacaoService, std::shared_ptr<FontePesagem> fonte,
    TemposPesagem tempos, QObject *parent)
    : QObject(parent)
    , m_balancaConfigService(std::move(balancaConfigService))
    , m_pesagemService(std::move(pesagemService))
    , m_impressoraConfigService(std::move(impressoraConfigService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_fonte(std::move(fonte))
    , m_tempos(tempos)
    , m_carga(m_balancaConfigService, m_pesagemService, m_impressoraConfigService,
              m_comandasConfigService, m_vinculacaoService, tempos.repeticaoCarga)
    , m_balancaConfig(BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo()))
    , m_comandasConfig(ComandasConfigStoreFactory::fromEntity(ComandasConfigEntity::novo()))
    , m_impressoraConfig(ImpressoraConfigFactory::fromEntity(ImpressoraConfigEntity::novo())) {
    // Until the first load the weighing has configuration stores of its own.
    m_pesagem = std::make_shared<PesagemStore>(
        BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo()),
        ComandasConfigStoreFactory::fromEntity(ComandasConfigEntity::novo()), QString(),
        ProdutoVendidoStoreFactory::fromEntity(ProdutoVendidoEntity::novo()));

    m_estabilizadorPeso = std::make_unique<EstabilizadorPeso>(
        [this](EnumStatusLeitura statusLeitura) { return _statusChanged(statusLeitura); },
        m_tempos.estabilizador);
    // Always the current weighing: load replaces it.
    m_pesoSubscription = connect(m_estabilizadorPeso.get(), &EstabilizadorPeso::pesoEstavel, this,
                                 [this](double peso) { m_pesagem->setPeso(peso); });
}

PesagemController::~PesagemController() {
    dispose();
}

// --- The transitions ---

void PesagemController::_mudarFase(FasePesagem fase) {
    if (fase == m_fase || m_fase == FasePesagem::descartado) {
        return;
    }
    if (!transicaoPermitida(m_fase, fase)) {
        qWarning().noquote() << "transição de fase não prevista:" << m_fase.displayText() << "->"
                             << fase.displayText();
        Q_ASSERT_X(false, "PesagemController::_mudarFase", "transição de fase não prevista");
    }
    m_fase = fase;
    Q_EMIT faseMudou(m_fase);
    _avisarMudanca();
}

void PesagemController::_comecarRepeticaoDaCarga() {
    _mudarFase(FasePesagem::repetindoCarga);
}

void PesagemController::_carregou(const DadosCargaPesagem &dados) {
    m_vinculacao = dados.vinculacao;
    // From here on the weighing shares the controller's configuration stores.
    definirPesagem(std::make_shared<PesagemStore>(
        m_balancaConfig, m_comandasConfig, dados.vinculacao.idVinculacaoAplicativo,
        ProdutoVendidoStoreFactory::fromEntity(dados.produtos)));
    m_impressoraConfig->atualizarInstanciaImpressoraConfig(dados.impressora);
    m_balancaConfig->atualizarInstanciaBalancaConfig(dados.balanca);
    m_comandasConfig->atualizarInstanciaComandasConfig(dados.comandas);
    setMensagemErro(std::nullopt);
    _definirVendasAnteriores(dados.vendas);
    _mudarFase(FasePesagem::aguardandoBalanca);
    m_escopo.launch(_iniciarMonitoramento());
}

void PesagemController::_mostrar(EnumStatusPesagem status, FasePesagem fase) {
    setStatus(status);
    if (m_fase != FasePesagem::aguardandoComanda && m_fase != FasePesagem::enviando) {
        _mudarFase(fase);
    }
}

std::shared_ptr<Venda> PesagemController::_novaVenda() {
    // An older plate's comanda wait ends unsent; a send still running keeps its phase, and this
    // plate waits for it.
    if (m_fase != FasePesagem::enviando) {
        _mudarFase(FasePesagem::vendendo);
    }
    auto venda = std::make_shared<Venda>();
    venda->numero = (m_vendaAtual ? m_vendaAtual->numero : 0) + 1;
    // The journal's key and the item's identifier, made once per plate.
    venda->codigoPedido = BaseEntityFields::gerarUuid();
    m_vendaAtual = venda;
    Q_EMIT vendaIniciada(venda->numero);
    return venda;
}

bool PesagemController::_ehAtual(const std::shared_ptr<Venda> &venda) const {
    return venda && venda == m_vendaAtual;
}

void PesagemController::_seguirVenda() {
    _mudarFase(FasePesagem::vendendo);
}

void PesagemController::_aguardarComandaDaVenda() {
    // Digits read before the wait (a card passed while the plate settled) are not this sale's.
    m_pesagem->setNumeroComanda(QString());
    _mudarFase(FasePesagem::aguardandoComanda);
    Q_EMIT comandaSolicitada(m_vendaAtual->numero);
}

void PesagemController::_confirmarComanda() {
    _mudarFase(FasePesagem::vendendo);
    Q_EMIT comandaConfirmada(m_vendaAtual->numero);
}

void PesagemController::_aguardarImpressoraDaVenda() {
    if (m_fase != FasePesagem::enviando) {
        _mudarFase(FasePesagem::aguardandoImpressora);
    }
}

void PesagemController::_comecarEnvio(const std::shared_ptr<Venda> &venda) {
    setStatus(EnumStatusPesagem::aguarde);
    _mudarFase(FasePesagem::enviando);
    Q_EMIT envioIniciado(venda->numero);
}

void PesagemController::_concluirEnvio(const std::shared_ptr<Venda> &venda) {
    if (!_ehAtual(venda)) {
        // A newer plate took the scale meanwhile and waits for this send: its sale goes on.
        _mudarFase(FasePesagem::vendendo);
        return;
    }
    _mudarFase(FasePesagem::mostrandoResultado);
    if (m_pratoNaBalanca) {
        setStatus(EnumStatusPesagem::retireOPrato);
    } else {
        // Lifted during the send: the sale is over.
        _esquecerVendasRegistradas();
        _resetarLeitura();
    }
}

void PesagemController::_envioFalhou() {
    // The caller shows the failure.
    _mudarFase(FasePesagem::mostrandoResultado);
}

void PesagemController::_resetarLeitura() {
    m_pesagem->setNumeroComanda(QString());
    // A send in progress keeps its phase until it ends.
    if (m_fase != FasePesagem::enviando) {
        _mudarFase(FasePesagem::aguardandoPrato);
    }
    setStatus(EnumStatusPesagem::coloqueOPrato);
    m_pesagem->setPeso(0);
    setMensagemErro(std::nullopt);
}

QCoro::Task<bool> PesagemController::_esperarMudanca(std::chrono::milliseconds limite) {
    // Each wait ends once, at its limit or the next warning, through the event loop: a warning
    // never resumes a wait from inside the transition that caused it.
    return m_escopo.esperarSinal(this, &PesagemController::mudancaAvisada, limite);
}

void PesagemController::_avisarMudanca() {
    Q_EMIT mudancaAvisada();
}

// --- What the screen shows ---

void PesagemController::mostrarNaTela(const TelaPesagem &tela) {
    if (tela == m_tela) {
        return;
    }
    m_tela = tela;
    Q_EMIT telaMudou();
}

void PesagemController::setStatus(EnumStatusPesagem status) {
    TelaPesagem tela = m_tela;
    tela.status = status;
    mostrarNaTela(tela);
}

void PesagemController::setLoadingMessage(const QString &mensagem) {
    TelaPesagem tela = m_tela;
    tela.passoCarga = mensagem;
    mostrarNaTela(tela);
}

void PesagemController::setMensagemErro(std::optional<QString> mensagem) {
    TelaPesagem tela = m_tela;
    tela.mensagemErro = std::move(mensagem);
    mostrarNaTela(tela);
}

bool PesagemController::hasError() const {
    return m_tela.mensagemErro && !m_tela.mensagemErro->trimmed().isEmpty();
}

void PesagemController::definirPesagem(std::shared_ptr<PesagemStore> pesagem) {
    m_pesagem = std::move(pesagem);
    Q_EMIT pesagemChanged();
}

// --- Loading ---

QCoro::Task<> PesagemController::load() {
    if (descartado()) {
        co_return;
    }
    CargaPesagem::Ouvintes ouvintes;
    ouvintes.passo = [this](const QString &passo) { setLoadingMessage(passo); };
    ouvintes.carregou = [this](const DadosCargaPesagem &dados) { _carregou(dados); };
    ouvintes.falhou = [this](const std::exception_ptr &causa) {
        // The screen gives one fixed text; the cause goes to the error log (the back-ends'
        // texts never carry a password or key).
        setErro(std::make_exception_ptr(BuscarConfigException()));
        AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(causa));
    };
    ouvintes.repetindo = [this] { _comecarRepeticaoDaCarga(); };
    co_await m_carga.iniciar(m_escopo, std::move(ouvintes));
}

// --- The monitoring loop ---

QCoro::Task<> PesagemController::_iniciarMonitoramento() {
    while (!descartado()) {
        if (m_leituraPausada) {
            co_await _esperarMudanca(m_tempos.pausa);
            continue;
        }
        if (!m_balancaConfig->portaAutomatica()) {
            m_portaConfirmada = true;
        }
        const std::unique_ptr<ConclusaoMonitor, ApagarDepois> sinal(new ConclusaoMonitor);
        m_sinalAtual = sinal.get();
        const Resultado<void> rodada = co_await m_escopo.capturar(_rodada(sinal.get()));
        if (rodada) {
            continue;
        }
        const std::exception_ptr erro = rodada.erro();
        Q_EMIT balancaFalhou(mensagemDoErro(erro));
        setErro(erro, stackTraceDoErro(erro));
        descartarMonitor();
        co_await m_escopo.sleep(m_tempos.esperaAposErro);
        if (!m_portaConfirmada) {
            _resetarLeitura();
            setStatus(EnumStatusPesagem::detectandoPortaAutomaticamente);
            co_await m_escopo.sleep(m_tempos.esperaDeteccao);
        } else {
            m_portaConfirmada = false;
        }
        AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(erro));
    }
}

QCoro::Task<> PesagemController::_rodada(ConclusaoMonitor *sinal) {
    const BalancaConfig config = m_balancaConfig->toEntity().balancaConfig;
    m_estabilizadorPeso->definirEstabilizacao(config.estabilizacao);
    // Below the plate tare nothing is on the scale: the plate was lifted.
    m_estabilizadorPeso->definirLimiteVazio(m_balancaConfig->tara());
    FontePesagem::Destino destino;
    destino.leitura = [this](const LeituraPeso &leitura) {
        // An answer with a weight, zero included, shows the scale is there (the station's
        // status); a moving or cut frame is no reading of it.
        if (leitura.peso) {
            Q_EMIT leituraRecebida();
        }
        m_escopo.launch(m_estabilizadorPeso->verificarLeitura(leitura));
    };
    destino.pratoSimulado = [this](double peso) {
        Q_EMIT leituraRecebida();
        // A different weight becomes the stabiliser's candidate at once; an equal one already is.
        m_escopo.launch(m_estabilizadorPeso->verificarPeso(peso));
        m_pesagem->setPeso(peso);
        _mostrar(EnumStatusPesagem::retireOPrato, FasePesagem::mostrandoResultado);
    };
    destino.fim = sinal;
    const std::shared_ptr<FontePesagem> fonte = m_fonte;
    co_await m_escopo.guard(fonte->abrir(config, std::move(destino), m_escopo));
    Q_EMIT balancaAberta();
    _resetarLeitura();
    // With a real scale this lasts until the monitor fails.
    co_await m_escopo.guard(sinal->aguardar());
}

// --- A plate ---

QCoro::Task<> PesagemController::_statusChanged(EnumStatusLeitura statusLeitura) {
    if (descartado()) {
        co_return;
    }
    const bool estavaNaBalanca = m_pratoNaBalanca;
    m_pratoNaBalanca = statusLeitura != EnumStatusLeitura::semPeso;
    switch (statusLeitura) {
    case EnumStatusLeitura::pesado:
        if (m_portaConfirmada) {
            setStatus(EnumStatusPesagem::retireOPrato);
            co_await _pesoLido();
        } else {
            // The detected port's first weight only proves the port: it is not sold.
            _mostrar(EnumStatusPesagem::portaDetectadaRetireOPeso, FasePesagem::mostrandoResultado);
            m_portaConfirmada = true;
        }
        break;
    case EnumStatusLeitura::pesando:
        _mostrar(EnumStatusPesagem::aguardePesagem, FasePesagem::pesando);
        break;
    case EnumStatusLeitura::semPeso:
        if (estavaNaBalanca) {
            _esquecerVendasRegistradas();
        }
        // The card may still come for a lifted plate.
        if (m_fase != FasePesagem::aguardandoComanda) {
            _resetarLeitura();
        }
        break;
    }
}

QCoro::Task<> PesagemController::_pesoLido() {
    const std::shared_ptr<Venda> atual = _novaVenda();
    // A send still running finishes before this plate goes on; a newer plate meanwhile takes
    // over.
    while (m_fase == FasePesagem::enviando) {
        co_await _esperarMudanca(m_tempos.verificacaoComanda);
        if (!_ehAtual(atual)) {
            co_return;
        }
    }
    _seguirVenda();
    const Resultado<void> venda = co_await m_escopo.capturar(_venderPeso(atual));
    if (venda.falhouCom<AtendimentoIncertoException>() ||
        venda.falhouCom<VendaEmDuvidaException>()) {
        // Left in the journal: its notice shows, and the plate is not sold again meanwhile.
        const Resultado<void> lido =
            tentar([this] { _definirVendasAnteriores(DiarioVendas::pendentes()); });
        if (!lido) {
            qDebug().noquote() << lido.mensagem();
        }
        // The screen says why, in the failure's own words.
        _mostrar(EnumStatusPesagem::erroEnvioAtendimento, FasePesagem::mostrandoResultado);
        setErro(venda.erro());
    } else if (venda.falhouCom<AtendimentoException>()) {
        _mostrar(EnumStatusPesagem::erroEnvioAtendimento, FasePesagem::mostrandoResultado);
    } else if (venda.falhouCom<BalancaException>()) {
        // A scale failure belongs to the monitoring loop.
    } else if (!venda) {
        // The sending failed (network, printer, pairing record): the screen says that one
        // thing, in the failure's own text, instead of "Aguarde..." beside the red message.
        _mostrar(EnumStatusPesagem::erroEnvioAtendimento, FasePesagem::mostrandoResultado);
        setErro(venda.erro(), stackTraceDoErro(venda.erro()));
    }
}

std::optional<EnumStatusPesagem> PesagemController::_recusa(const PesagemStore &pesagem) {
    if (pesagem.peso() <= 0) {
        return EnumStatusPesagem::erroPesagemComTara;
    }
    if (pesagem.valorVenda() <= 0) {
        return EnumStatusPesagem::erroPesagemValorZerado;
    }
    return std::nullopt;
}

QCoro::Task<> PesagemController::_venderPeso(std::shared_ptr<Venda> venda) {
    const std::shared_ptr<PesagemStore> pesagem = m_pesagem;
    const double tara = pesagem->temTaraConfigurada() ? m_balancaConfig->tara() : 0;
    pesagem->setPeso(pesagem->peso() - tara);
    while (const std::optional<VendaPendente> anterior = _vendaDoPrato(pesagem->peso())) {
        if (anterior->situacao != SituacaoVenda::enviando) {
            // Already sold (or sent where nobody can tell): this plate is not sold again.
            _mostrar(EnumStatusPesagem::retireOPrato, FasePesagem::mostrandoResultado);
            co_return;
        }
        // Its fate is still being asked: the plate waits for the answer.
        setStatus(EnumStatusPesagem::aguarde);
        setMensagemErro(QStringLiteral("Verificando a venda anterior no servidor..."));
        co_await _esperarMudanca(m_tempos.verificacaoComanda);
        if (descartado() || !_ehAtual(venda) || !m_pratoNaBalanca) {
            co_return;
        }
        setMensagemErro(std::nullopt);
    }
    if (!m_vendasAnteriores.isEmpty()) {
        // Another plate: the stored sales' plate is gone.
        _esquecerVendasRegistradas();
    }
    if (const std::optional<EnumStatusPesagem> recusa = _recusa(*pesagem)) {
        _mostrar(*recusa, FasePesagem::mostrandoResultado);
        co_return;
    }
    setStatus(m_comandasConfig->isComandaImpressa() ? EnumStatusPesagem::aguardeImpressao
                                                    : EnumStatusPesagem::aguardePesagem);
    if (m_comandasConfig->isComandaReutilizavel()) {
        setStatus(EnumStatusPesagem::leituraComanda);
        co_await m_escopo.guard(_aguardarComanda(venda));
    } else if (m_comandasConfig->isComandaImpressa()) {
        co_await m_escopo.guard(_enviarAtendimento(venda));
    }
}

QCoro::Task<> PesagemController::_aguardarComanda(std::shared_ptr<Venda> venda) {
    QElapsedTimer inicio;
    inicio.start();
    _aguardarComandaDaVenda();
    const auto limite = std::chrono::nanoseconds(m_tempos.limiteComanda);
    // Enter moves the phase on, a newer plate takes the sale; the limit drops it.
    while (m_fase == FasePesagem::aguardandoComanda && _ehAtual(venda)) {
        const auto restante = limite - std::chrono::nanoseconds(inicio.nsecsElapsed());
        if (restante <= std::chrono::nanoseconds::zero()) {
            _resetarLeitura();
            co_return;
        }
        // At most verificacaoComanda between looks, as the sale number moves without a phase.
        co_await _esperarMudanca(std::min(m_tempos.verificacaoComanda,
                                          std::chrono::ceil<std::chrono::milliseconds>(restante)));
    }
    if (!_ehAtual(venda)) {
        // A newer plate took over the wait: this one is not sent.
        co_return;
    }
    // Confirmed; or the weighing was reset meanwhile (the monitor reopened), and the send then
    // refuses its emptied weight.
    co_await m_escopo.guard(_enviarAtendimento(venda));
}

QCoro::Task<> PesagemController::_enviarAtendimento(std::shared_ptr<Venda> venda) {
    if (descartado()) {
        co_return;
    }
    const std::shared_ptr<PesagemStore> pesagem = m_pesagem;
    if (const std::optional<EnumStatusPesagem> recusa = _recusa(*pesagem)) {
        _mostrar(*recusa, FasePesagem::mostrandoResultado);
        co_await m_escopo.sleep(m_tempos.esperaErroPesagem);
        _mostrar(EnumStatusPesagem::coloqueOPrato, FasePesagem::aguardandoPrato);
        co_return;
    }
    // The record sent, taken once and before any wait: a plate lifted meanwhile (seen at once)
    // or put on changes neither the sale nor its usage event, which never carries the number
    // the back-end assigned.
    AtendimentoEntity atendimento = pesagem->toAtendimento();
    atendimento.codigoPedido = venda->codigoPedido;
    // A new sale: the previous ticket is no longer offered again.
    _definirComandaNaoImpressa(std::nullopt);
    if (m_comandasConfig->isComandaImpressa() && m_impressoraConfig->consultarStatus() &&
        !m_leituraPausada) {
        const bool segue = co_await m_escopo.guard(_aguardarImpressora(venda));
        if (!segue) {
            co_return;
        }
    }
    _comecarEnvio(venda);
    // The screen paints the weight, its price and the status before the send's work starts
    // (reading records, a worker connecting): a moment for the event loop, not a real wait.
    co_await m_escopo.sleep(std::chrono::milliseconds(1));
    if (!m_leituraPausada) {
        const std::shared_ptr<IPesagemService> servico = m_pesagemService;
        venda->atendimento = atendimento;
        const Resultado<void> envio = co_await m_escopo.capturar(
            servico->enviarAtendimento(atendimento, m_impressoraConfig->toEntity()));
        const std::optional<ComandaNaoImpressaException> naoImpressa =
            envio.falha<ComandaNaoImpressaException>();
        if (!envio && !naoImpressa) {
            _envioFalhou();
            Q_EMIT envioConcluido(venda->numero, false, envio.mensagem());
            envio.relancar();
        }
        if (naoImpressa) {
            // The sale is stored: it is told, with its number, and its ticket offered again.
            qDebug().noquote() << naoImpressa->message() << naoImpressa->causa();
            _definirComandaNaoImpressa(naoImpressa->atendimento());
            setMensagemErro(naoImpressa->message());
        }
        m_diarioComRegistradas = true;
        Q_EMIT envioConcluido(venda->numero, true, QString());
        ColetaDadosUtils::enviouAtendimento(
            m_vinculacaoService, atendimento, m_balancaConfig->toEntity(),
            m_comandasConfig->toEntity(), m_impressoraConfig->toEntity());
        Q_EMIT atendimentoEnviado(atendimento);
    }
    // The screen shows the plate on the scale: a newer one keeps its own status, and a plate
    // lifted during the send leaves the screen ready for the next.
    _concluirEnvio(venda);
}

QCoro::Task<bool> PesagemController::_aguardarImpressora(std::shared_ptr<Venda> venda) {
    const std::shared_ptr<IPesagemService> servico = m_pesagemService;
    for (;;) {
        const EstadoImpressora estado =
            co_await m_escopo.guard(servico->verificarImpressora(m_impressoraConfig->toEntity()));
        Q_EMIT impressoraVerificada(estado);
        if (!estado.impedeImpressao()) {
            // Paper near its end still prints: the warning stays on screen with the sale.
            setMensagemErro(estado == EstadoImpressora::poucoPapel
                                ? std::optional<QString>(estado.displayText())
                                : std::nullopt);
            co_return true;
        }
        if (descartado() || !_ehAtual(venda) || !m_pratoNaBalanca) {
            co_return false;
        }
        _aguardarImpressoraDaVenda();
        setMensagemErro(estado.displayText());
        co_await m_escopo.sleep(m_tempos.verificacaoImpressora);
        if (descartado() || !_ehAtual(venda) || !m_pratoNaBalanca) {
            co_return false;
        }
    }
}

// --- The journal's sales ---

bool PesagemController::vendaEmVerificacao() const {
    return std::any_of(
        m_vendasAnteriores.cbegin(), m_vendasAnteriores.cend(),
        [](const VendaPendente &v) { return v.situacao == SituacaoVenda::enviando; });
}

void PesagemController::_definirVendasAnteriores(const QList<VendaPendente> &vendas) {
    const QDateTime limite =
        QDateTime::currentDateTime().addMSecs(-qint64(m_tempos.validadeVendaAnterior.count()));
    m_vendasAnteriores.clear();
    QStringList avisos;
    for (const VendaPendente &venda : vendas) {
        const bool armazenada = venda.situacao == SituacaoVenda::registrada ||
                                venda.situacao == SituacaoVenda::concluida;
        if (armazenada && venda.dataHora < limite) {
            DiarioVendas::fechar(venda.codigo());
            continue;
        }
        m_vendasAnteriores << venda;
        m_diarioComRegistradas = m_diarioComRegistradas || armazenada;
        if (venda.situacao == SituacaoVenda::incerta) {
            avisos << venda.avisoNaoConfirmada();
        }
        if (venda.situacao == SituacaoVenda::registrada && venda.comandaImpressa() &&
            venda.atendimento.numeroAtendimento && !m_comandaNaoImpressa) {
            // Stored before the station stopped, its ticket never confirmed printed.
            _definirComandaNaoImpressa(venda.atendimento);
            setMensagemErro(ComandaNaoImpressaException::texto(venda.atendimento));
        }
    }
    if (avisos != m_avisosVenda) {
        m_avisosVenda = avisos;
        Q_EMIT avisoVendaChanged();
    }
    if (vendaEmVerificacao() && !m_resolvendoVendas) {
        m_escopo.launch(_resolverVendasAnteriores());
    }
    // A plate waiting for an answer looks again.
    _avisarMudanca();
}

QCoro::Task<> PesagemController::_resolverVendasAnteriores() {
    m_resolvendoVendas = true;
    while (vendaEmVerificacao()) {
        co_await m_escopo.sleep(m_tempos.repeticaoConsultaVenda);
        const std::shared_ptr<IPesagemService> servico = m_pesagemService;
        Resultado<QList<VendaPendente>> vendas =
            co_await m_escopo.capturar(servico->resolverVendasPendentes());
        if (vendas) {
            _definirVendasAnteriores(*vendas);
        }
    }
    m_resolvendoVendas = false;
}

std::optional<VendaPendente> PesagemController::_vendaDoPrato(double peso) const {
    const QDateTime limite =
        QDateTime::currentDateTime().addMSecs(-qint64(m_tempos.validadeVendaAnterior.count()));
    for (auto it = m_vendasAnteriores.crbegin(); it != m_vendasAnteriores.crend(); ++it) {
        // The stabiliser's own rule: equal readings (half a gram covers the text round trip).
        if (std::abs(it->atendimento.peso - peso) >= 0.0005) {
            continue;
        }
        if (it->situacao == SituacaoVenda::enviando || it->dataHora >= limite) {
            return *it;
        }
    }
    return std::nullopt;
}

void PesagemController::_esquecerVendasRegistradas() {
    m_vendasAnteriores.removeIf(
        [](const VendaPendente &v) { return v.situacao != SituacaoVenda::enviando; });
    if (m_diarioComRegistradas) {
        m_diarioComRegistradas = false;
        const Resultado<void> fechou = tentar([] { DiarioVendas::fecharRegistradas(); });
        if (!fechou) {
            qDebug().noquote() << fechou.mensagem();
        }
    }
}

// --- Beside the phases ---

QString PesagemController::comandaNaoImpressa() const {
    return m_comandaNaoImpressa ? ComandaNaoImpressaException::texto(*m_comandaNaoImpressa)
                                : QString();
}

void PesagemController::_definirComandaNaoImpressa(std::optional<AtendimentoEntity> atendimento) {
    if (!atendimento && !m_comandaNaoImpressa) {
        return;
    }
    m_comandaNaoImpressa = std::move(atendimento);
    Q_EMIT comandaNaoImpressaChanged();
}

QCoro::Task<> PesagemController::reimprimirComanda() {
    if (!m_comandaNaoImpressa || m_reimprimindo || descartado()) {
        co_return;
    }
    const AtendimentoEntity atendimento = *m_comandaNaoImpressa;
    const std::shared_ptr<IPesagemService> servico = m_pesagemService;
    m_reimprimindo = true;
    const Resultado<void> reimpressao = co_await m_escopo.capturar(
        servico->reimprimirComanda(atendimento, m_impressoraConfig->toEntity()));
    const std::optional<AppException> falha = reimpressao.falha<AppException>();
    if (!reimpressao && !falha) {
        // Not a printing failure: it goes on to the caller, and the offer stays as it was.
        reimpressao.relancar();
    }
    m_reimprimindo = false;
    if (falha) {
        qDebug().noquote() << falha->message();
        setMensagemErro(ComandaNaoImpressaException::texto(atendimento));
        co_return;
    }
    // Printed: a newer sale may have replaced the offer meanwhile, which stays.
    if (!atendimento.codigoPedido.isEmpty()) {
        DiarioVendas::marcar(atendimento.codigoPedido, SituacaoVenda::concluida);
    }
    if (m_comandaNaoImpressa &&
        m_comandaNaoImpressa->numeroAtendimento == atendimento.numeroAtendimento) {
        _definirComandaNaoImpressa(std::nullopt);
        if (m_tela.mensagemErro == ComandaNaoImpressaException::texto(atendimento)) {
            setMensagemErro(std::nullopt);
        }
    }
}

void PesagemController::digitarComanda(QChar digito) {
    if (m_fase == FasePesagem::aguardandoComanda && digito.isDigit()) {
        m_pesagem->setNumeroComanda(m_pesagem->numeroComanda() + digito);
    }
}

void PesagemController::confirmarLeituraDaComanda() {
    if (m_fase == FasePesagem::aguardandoComanda && !m_pesagem->numeroComanda().isEmpty()) {
        _confirmarComanda();
    }
}

void PesagemController::pausarLeitura() {
    m_leituraPausada = true;
}

void PesagemController::retomarLeitura() {
    m_leituraPausada = false;
    // A loop paused between rounds starts its next round now.
    _avisarMudanca();
}

QCoro::Task<> PesagemController::salvarVinculacao(VinculacaoEntity vinculacao) {
    m_vinculacaoService->saveOrUpdate(vinculacao);
    m_vinculacao = vinculacao;
    co_return;
}

void PesagemController::setErro(const std::exception_ptr &error, const QString &stackTrace) {
    if (!error) {
        return;
    }
    const QString texto = LogUtils::textoDoErro(error);
    qDebug().noquote() << texto;
    if (!stackTrace.isEmpty()) {
        qDebug().noquote() << stackTrace;
    }
    const std::optional<BuscarConfigException> buscar =
        Resultado<void>::falhou(error).falha<BuscarConfigException>();
    setMensagemErro(buscar ? buscar->message() : texto);
}

void PesagemController::descartarMonitor() {
    m_fonte->fechar();
}

void PesagemController::dispose() {
    if (descartado()) {
        return;
    }
    m_escopo.cancel();
    // The waits wake to the cancelled scope and end.
    _mudarFase(FasePesagem::descartado);
    AsyncGuard::iniciarSemAguardar(descartarServico(m_pesagemService));
    disconnect(m_pesoSubscription);
    m_estabilizadorPeso->dispose();
    descartarMonitor();
    // Wakes the loop waiting on the monitor so that it ends.
    if (m_sinalAtual) {
        m_sinalAtual->concluir();
        m_sinalAtual.clear();
    }
}
