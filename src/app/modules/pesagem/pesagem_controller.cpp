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
#include <QRandomGenerator>
#include <QTimer>

// The one-shot end of a monitoring round: the monitor's error, the end of a simulated weighing
// or the controller's disposal. The wake-up goes through the event loop, so it never resumes the
// loop from inside the monitor's own callback.
class ConclusaoMonitor : public QObject {
    Q_OBJECT

public:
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
    std::exception_ptr m_erro;
};

namespace {

// The service must outlive its own disposal even when the controller is gone.
QCoro::Task<> descartarServico(std::shared_ptr<IPesagemService> servico) {
    co_await servico->dispose();
}

} // namespace

PesagemController::PesagemController(
    std::shared_ptr<IBalancaConfigService> balancaConfigService,
    std::shared_ptr<IPesagemService> pesagemService,
    std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
    std::shared_ptr<IComandasConfigService> comandasConfigService,
    std::shared_ptr<IVinculacaoService> vinculacaoService, QObject *parent)
    : PesagemController(std::move(balancaConfigService), std::move(pesagemService),
                        std::move(impressoraConfigService), std::move(comandasConfigService),
                        std::move(vinculacaoService), Tempos{}, parent) {}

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
    dispose();
    *m_vivo = false;
}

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
    return m_mensagemErro && !m_mensagemErro->trimmed().isEmpty();
}

QString PesagemController::mensagemErroFormatada() const {
    QString texto = m_mensagemErro.value_or(QString());
    texto.remove(QStringLiteral("Exception: "));
    return texto.toUpper();
}

QColor PesagemController::corStatus() const {
    return hasError() ? EnumStatusPesagem::vermelho : m_status.corStatus();
}

QColor PesagemController::corTexto() const {
    return hasError() ? EnumStatusPesagem::vermelho : m_status.corTexto();
}

void PesagemController::definirPesagem(std::shared_ptr<PesagemStore> pesagem) {
    m_pesagem = std::move(pesagem);
    Q_EMIT pesagemChanged();
}

QCoro::Task<bool> PesagemController::dormir(std::chrono::milliseconds espera) {
    const std::shared_ptr<bool> vivo = m_vivo;
    co_await QCoro::sleepFor(espera);
    co_return *vivo && !m_descartado;
}

QCoro::Task<> PesagemController::load() {
    if (m_descartado) {
        co_return;
    }
    const std::shared_ptr<bool> vivo = m_vivo;
    const std::shared_ptr<IPesagemService> servico = m_pesagemService;
    std::exception_ptr erro;
    try {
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
        const std::optional<ImpressoraConfigEntity> impressora =
            m_impressoraConfigService->getFirst();
        if (!impressora) {
            throw AppException(QStringLiteral("Impressora não está configurada."));
        }
        m_impressoraConfig->atualizarInstanciaImpressoraConfig(*impressora);

        setLoadingMessage(QStringLiteral("Configurando balança..."));
        co_await _configuracaoBalanca();
        if (!*vivo || m_descartado) {
            co_return;
        }

        setLoadingMessage(QStringLiteral("Verificando comandas..."));
        const std::optional<ComandasConfigEntity> comandas = m_comandasConfigService->getFirst();
        if (!comandas) {
            throw AppException(QStringLiteral("Comanda nao configurada."));
        }
        m_comandasConfig->atualizarInstanciaComandasConfig(*comandas);

        AsyncGuard::iniciarSemAguardar(_iniciarMonitoramento());
    } catch (...) {
        erro = std::current_exception();
    }
    if (!*vivo) {
        co_return;
    }
    if (erro) {
        // The cause is neither shown nor logged: the screen gives one fixed text.
        setErro(std::make_exception_ptr(BuscarConfigException()));
    }
    setLoadingMessage(QString());
}

QCoro::Task<> PesagemController::_configuracaoBalanca() {
    try {
        const std::optional<BalancaConfigEntity> balanca = m_balancaConfigService->getFirst();
        if (!balanca) {
            throw AppException(QStringLiteral("Balança não está configurada."));
        }
        m_balancaConfig->atualizarInstanciaBalancaConfig(*balanca);
    } catch (...) {
        throw AppException(QStringLiteral("Erro ao configurar a balança: ") +
                           mensagemDoErro(std::current_exception()));
    }
    co_return;
}

QCoro::Task<> PesagemController::_iniciarMonitoramento() {
    const std::shared_ptr<bool> vivo = m_vivo;
    while (*vivo && m_monitorando) {
        if (m_leituraPausada) {
            if (!co_await dormir(m_tempos.pausa)) {
                co_return;
            }
            continue;
        }
        std::exception_ptr erro;
        try {
            if (!m_balancaConfig->portaAutomatica()) {
                m_portaConfirmada = true;
            }
            const auto sinal = std::make_shared<ConclusaoMonitor>();
            m_sinalAtual = sinal;
            const bool mock = co_await HubAtendimento::isMock(m_vinculacaoService);
            if (!*vivo || m_descartado) {
                co_return;
            }
            if (mock) {
                co_await _lerPesoMock(sinal);
                if (!*vivo || m_descartado) {
                    co_return;
                }
            } else {
                const std::weak_ptr<ConclusaoMonitor> fraco = sinal;
                std::unique_ptr<MonitorPesoSubscription> monitor =
                    co_await LeituraBalanca::monitorarPeso(
                        m_balancaConfig->toEntity().balancaConfig,
                        [this, vivo](double peso) {
                            if (*vivo && !m_descartado) {
                                AsyncGuard::iniciarSemAguardar(
                                    m_estabilizadorPeso->verificarPeso(peso));
                            }
                        },
                        [fraco](const std::exception_ptr &falha, const QString &) {
                            if (const auto s = fraco.lock()) {
                                s->concluir(falha);
                            }
                        },
                        std::nullopt, m_tempos.periodoPolling);
                if (!*vivo || m_descartado) {
                    // Disposed while the port was being opened: the monitor goes with it.
                    co_return;
                }
                m_monitorPeso = std::move(monitor);
            }
            _resetarLeitura();
            // With a real scale this lasts until the monitor fails.
            co_await sinal->aguardar();
        } catch (...) {
            erro = std::current_exception();
        }
        if (!*vivo || m_descartado) {
            co_return;
        }
        if (!erro) {
            continue;
        }
        setErro(erro, stackTraceDoErro(erro));
        descartarMonitor();
        if (!co_await dormir(m_tempos.esperaAposErro)) {
            co_return;
        }
        if (!m_portaConfirmada) {
            _resetarLeitura();
            setStatus(EnumStatusPesagem::detectandoPortaAutomaticamente);
            if (!co_await dormir(m_tempos.esperaDeteccao)) {
                co_return;
            }
        } else {
            m_portaConfirmada = false;
        }
        AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(erro));
    }
}

QCoro::Task<> PesagemController::_lerPesoMock(std::shared_ptr<ConclusaoMonitor> sinal) {
    if (!co_await dormir(m_tempos.esperaMock)) {
        co_return;
    }
    const double peso = QRandomGenerator::global()->bounded(500) / 1000.0;
    // A different weight becomes the stabiliser's candidate at once; an equal one already is.
    AsyncGuard::iniciarSemAguardar(m_estabilizadorPeso->verificarPeso(peso));
    m_pesagem->setPeso(peso);
    setStatus(EnumStatusPesagem::retireOPrato);
    if (!co_await dormir(m_tempos.esperaMock)) {
        co_return;
    }
    sinal->concluir();
}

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
        if (!m_aguardandoLeituraDaComanda) {
            _resetarLeitura();
        }
        break;
    }
}

QCoro::Task<> PesagemController::_pesoLido() {
    const std::shared_ptr<bool> vivo = m_vivo;
    std::exception_ptr erro;
    try {
        const std::shared_ptr<PesagemStore> pesagem = m_pesagem;
        const double tara = pesagem->temTaraConfigurada() ? m_balancaConfig->tara() : 0;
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
        if (m_comandasConfig->isComandaReutilizavel()) {
            setStatus(EnumStatusPesagem::leituraComanda);
            co_await _aguardarComanda();
        } else if (m_comandasConfig->isComandaImpressa()) {
            co_await enviarAtendimento();
        }
    } catch (...) {
        erro = std::current_exception();
    }
    if (!erro || !*vivo || m_descartado) {
        co_return;
    }
    try {
        std::rethrow_exception(erro);
    } catch (const AtendimentoException &) {
        setStatus(EnumStatusPesagem::erroEnvioAtendimento);
    } catch (const BalancaException &) {
        // A scale failure belongs to the monitoring loop.
    } catch (...) {
        setErro(erro, stackTraceDoErro(erro));
    }
}

QCoro::Task<> PesagemController::_aguardarComanda() {
    QElapsedTimer inicio;
    inicio.start();
    m_aguardandoLeituraDaComanda = true;
    const auto limite = std::chrono::nanoseconds(m_tempos.limiteComanda).count();
    while (m_aguardandoLeituraDaComanda) {
        if (inicio.nsecsElapsed() > limite) {
            _resetarLeitura();
            co_return;
        }
        if (!co_await dormir(m_tempos.verificacaoComanda)) {
            co_return;
        }
    }
    co_await enviarAtendimento();
}

QCoro::Task<> PesagemController::enviarAtendimento() {
    if (m_descartado) {
        co_return;
    }
    const std::shared_ptr<PesagemStore> pesagem = m_pesagem;
    if (pesagem->peso() <= 0) {
        setStatus(EnumStatusPesagem::erroPesagemComTara);
        if (co_await dormir(m_tempos.esperaErroPesagem)) {
            setStatus(EnumStatusPesagem::coloqueOPrato);
        }
        co_return;
    }
    if (pesagem->valorVenda() <= 0) {
        setStatus(EnumStatusPesagem::erroPesagemValorZerado);
        if (co_await dormir(m_tempos.esperaErroPesagem)) {
            setStatus(EnumStatusPesagem::coloqueOPrato);
        }
        co_return;
    }
    setStatus(EnumStatusPesagem::aguarde);
    if (!m_leituraPausada) {
        const std::shared_ptr<bool> vivo = m_vivo;
        const std::shared_ptr<IPesagemService> servico = m_pesagemService;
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

void PesagemController::_resetarLeitura() {
    m_pesagem->setNumeroComanda(QString());
    m_aguardandoLeituraDaComanda = false;
    setStatus(EnumStatusPesagem::coloqueOPrato);
    m_pesagem->setPeso(0);
    setMensagemErro(std::nullopt);
}

void PesagemController::toogleAguardandoLeituraDaComanda() {
    m_aguardandoLeituraDaComanda = !m_aguardandoLeituraDaComanda;
}

void PesagemController::pausarLeitura() {
    m_leituraPausada = true;
}

void PesagemController::retomarLeitura() {
    m_leituraPausada = false;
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
    try {
        std::rethrow_exception(error);
    } catch (const BuscarConfigException &e) {
        setMensagemErro(e.message());
    } catch (...) {
        setMensagemErro(texto);
    }
}

void PesagemController::descartarMonitor() {
    if (m_monitorPeso) {
        m_monitorPeso->dispose();
        m_monitorPeso.reset();
    }
}

void PesagemController::dispose() {
    if (m_descartado) {
        return;
    }
    m_descartado = true;
    m_monitorando = false;
    AsyncGuard::iniciarSemAguardar(descartarServico(m_pesagemService));
    disconnect(m_pesoSubscription);
    m_estabilizadorPeso->dispose();
    descartarMonitor();
    // Wakes the loop waiting on the monitor so that it ends.
    if (m_sinalAtual) {
        m_sinalAtual->concluir();
        m_sinalAtual.reset();
    }
}

#include "pesagem_controller.moc"
