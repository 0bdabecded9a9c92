#pragma once

#include "pesagem/carga_pesagem.h"
#include "pesagem/enum_status_pesagem.h"
#include "pesagem/fase_pesagem.h"
#include "pesagem/fonte_pesagem.h"
#include "pesagem/i_pesagem_service.h"
#include "pesagem/pesagem_store.h"
#include "pesagem/tempos_pesagem.h"
#include "records/balanca_config/balanca_config_store.h"
#include "records/balanca_config/i_balanca_config_service.h"
#include "records/comandas_config/comandas_config_store.h"
#include "records/comandas_config/i_comandas_config_service.h"
#include "records/impressora_config/i_impressora_config_service.h"
#include "records/impressora_config/impressora_config_store.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "scale/estabilizador_peso.h"
#include "scale/leitura_balanca.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// One stable plate's sale, made when the plate settles and owned by the controller while it is
// the plate on the scale: its number (for the sale signals), the identifier it is sent and
// journalled under, and the record as sent. An older plate's wait or send holds on to its own
// sale and asks the controller whether it is still the current one.
struct Venda {
    int numero = 0;
    QString codigoPedido;
    std::optional<AtendimentoEntity> atendimento;
};

// Thrown by load() for any failure: the screen shows one fixed text, whatever the cause.
class BuscarConfigException : public AppException {
public:
    BuscarConfigException()
        : AppException(QStringLiteral("Erro ao buscar configurações.")) {}
};

// What the weighing screen shows of the controller, as one value: the status, the current load
// step (empty when not loading) and the error (absent without one), each as written; the page
// decides its colours and text case.
struct TelaPesagem {
    EnumStatusPesagem status = EnumStatusPesagem::coloqueOPrato;
    QString passoCarga;
    std::optional<QString> mensagemErro;

    bool operator==(const TelaPesagem &outra) const {
        return status == outra.status && passoCarga == outra.passoCarga &&
               mensagemErro == outra.mensagemErro;
    }
};

// The weighing loop: loads the settings and products, keeps a scale monitor running, turns each
// stable weight into a priced weighing, waits for the comanda where needed, sends and prints.
// Where it is in that is one value, `fase()` (see fase_pesagem.h); what the weighing screen
// shows is plain state here (status, error text, load step), and the page decides its colours
// and text case. All on the UI thread.
class PesagemController : public QObject {
    Q_OBJECT

public:
    PesagemController(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                      std::shared_ptr<IPesagemService> pesagemService,
                      std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
                      std::shared_ptr<IComandasConfigService> comandasConfigService,
                      std::shared_ptr<IVinculacaoService> vinculacaoService,
                      std::shared_ptr<FontePesagem> fonte, TemposPesagem tempos = {},
                      QObject *parent = nullptr);
    ~PesagemController() override;

    const std::shared_ptr<BalancaConfigStore> &balancaConfig() const { return m_balancaConfig; }
    const std::shared_ptr<ComandasConfigStore> &comandasConfig() const { return m_comandasConfig; }
    const std::shared_ptr<ImpressoraConfigStore> &impressoraConfig() const {
        return m_impressoraConfig;
    }
    const std::shared_ptr<PesagemStore> &pesagem() const { return m_pesagem; }
    FasePesagem fase() const { return m_fase; }
    // What settled the last plate (its readings and their span), for whoever measures the wait.
    const EstabilizadorPeso &estabilizadorPeso() const { return *m_estabilizadorPeso; }

    // What the screen shows, changed only as a whole (telaMudou). The page paints any value it
    // is given here (its tests feed it directly).
    const TelaPesagem &tela() const { return m_tela; }
    void mostrarNaTela(const TelaPesagem &tela);
    EnumStatusPesagem status() const { return m_tela.status; }
    bool loading() const { return !m_tela.passoCarga.isEmpty(); }
    QString loadingMessage() const { return m_tela.passoCarga; }
    bool hasError() const;
    // The error as written; empty without an error.
    QString mensagemErro() const { return m_tela.mensagemErro.value_or(QString()); }

    // Not phases: whether the port proved itself with a first weight (kept across plates until
    // the monitor fails), and whether the settings are open (the weighing in progress goes
    // through its phases; only its send is skipped).
    bool portaConfirmada() const { return m_portaConfirmada; }
    bool leituraPausada() const { return m_leituraPausada; }
    // The pairing record read at load (the screen's server check uses it).
    const std::optional<VinculacaoEntity> &vinculacao() const { return m_vinculacao; }
    bool descartado() const { return m_fase == FasePesagem::descartado; }
    // A ticket that failed after its service was stored, until the next sale: the text
    // "Atendimento #N registrado, mas a comanda não foi impressa", empty when there is none.
    QString comandaNaoImpressa() const;
    bool podeReimprimir() const { return m_comandaNaoImpressa.has_value(); }
    // The sales whose fate the cashier must check at the counter (sent to the cloud, no answer),
    // one "Venda não confirmada: ..." line each, until the settings acknowledge them; empty when
    // there are none.
    QString avisoVenda() const { return m_avisosVenda.join(QLatin1Char('\n')); }
    // Whether a sale of the journal is still waiting for the back-end to say what became of it.
    bool vendaEmVerificacao() const;

    // Loads settings and products, then starts the monitoring loop. A failure shows "Erro ao
    // buscar configurações.", writes its cause to the error log and is tried again every
    // `repeticaoCarga` in the background (quietly: the error stays on screen) until a load
    // succeeds; the task itself completes after the first attempt. Only a disposal meanwhile
    // ends it with TarefaCancelada.
    QCoro::Task<> load();
    // Prints the ticket of `comandaNaoImpressa` again; it stays offered when this fails too.
    QCoro::Task<> reimprimirComanda();
    // A digit from the card reader: it counts only while a comanda is awaited.
    void digitarComanda(QChar digito);
    // Enter on the screen: confirms the comanda being awaited when it has a digit; otherwise
    // (no wait, an empty number, a send already on its way) it does nothing.
    void confirmarLeituraDaComanda();
    // The settings are open: nothing is sent meanwhile.
    void pausarLeitura();
    void retomarLeitura();
    QCoro::Task<> salvarVinculacao(VinculacaoEntity vinculacao);
    // Shows `error` (a BuscarConfigException as its fixed text) and writes it to the console.
    void setErro(const std::exception_ptr &error, const QString &stackTrace = {});
    // Ends the loops and the monitor; nothing happens afterwards. Safe to call twice.
    void dispose();

Q_SIGNALS:
    void faseMudou(FasePesagem fase);
    void pesagemChanged();
    // tela() changed: the status, the load step or the error.
    void telaMudou();
    void comandaNaoImpressaChanged();
    void avisoVendaChanged();
    // The back-end stored this sale (its ticket may still have failed); the record as sent.
    void atendimentoEnviado(const AtendimentoEntity &atendimento);
    // A sale's steps, by its number, for whoever follows the station's sales: a stable plate
    // became sale `venda`; its comanda was asked for, then confirmed with Enter; its send began;
    // its send ended, stored or with the failure's text.
    void vendaIniciada(int venda);
    void comandaSolicitada(int venda);
    void comandaConfirmada(int venda);
    void envioIniciado(int venda);
    void envioConcluido(int venda, bool armazenado, const QString &falha);
    // The phase changed or the reading resumed: the controller's own waits look again.
    void mudancaAvisada();
    // The scale as the loop sees it, for the station's status: a round opened its port (or
    // played a simulated plate), an answer with a weight came (zero included), the round
    // failed with this text.
    void balancaAberta();
    void leituraRecebida();
    void balancaFalhou(const QString &motivo);
    // The printer's answer to a status request before a printed comanda's sale.
    void impressoraVerificada(EstadoImpressora estado);

private:
    // The transitions: the only places that move `m_fase`.
    void _mudarFase(FasePesagem fase);
    void _comecarRepeticaoDaCarga();
    // A load read everything: the stores take it, and the scale is opened.
    void _carregou(const DadosCargaPesagem &dados);
    // A weighing status from the scale or the loop; it leaves the two waits alone.
    void _mostrar(EnumStatusPesagem status, FasePesagem fase);
    // A stable plate is the new sale.
    std::shared_ptr<Venda> _novaVenda();
    // Whether `venda` is still the plate on the scale (no newer plate became the sale).
    bool _ehAtual(const std::shared_ptr<Venda> &venda) const;
    // The plate's sale goes on (after an older plate's send, if one was running).
    void _seguirVenda();
    void _aguardarComandaDaVenda();
    void _confirmarComanda();
    void _aguardarImpressoraDaVenda();
    void _comecarEnvio(const std::shared_ptr<Venda> &venda);
    // The send of sale `id` ended: the plate still there shows the result, a lifted one leaves
    // the screen ready, a newer plate goes on with its own sale.
    void _concluirEnvio(const std::shared_ptr<Venda> &venda);
    void _envioFalhou();
    void _resetarLeitura();
    // The journal's open sales, as the service left them: the plates they may be, the notices,
    // the reprint of a stored sale whose ticket did not come out; and the background questions
    // while some fate is unknown.
    void _definirVendasAnteriores(const QList<VendaPendente> &vendas);
    QCoro::Task<> _resolverVendasAnteriores();
    // The journal's sale that a plate of net weight `peso` may be, if any.
    std::optional<VendaPendente> _vendaDoPrato(double peso) const;
    // The plate of the stored sales left the scale (or another plate was sold): they are over.
    void _esquecerVendasRegistradas();

    // The stabiliser's status callback and the stable-weight step.
    QCoro::Task<> _statusChanged(EnumStatusLeitura statusLeitura);
    QCoro::Task<> _pesoLido();
    QCoro::Task<> _iniciarMonitoramento();
    // One round of the loop: a monitor (or a simulated weighing) until it ends or fails.
    QCoro::Task<> _rodada(ConclusaoMonitor *sinal);
    // The stable weight's steps; `_pesoLido` sorts out their failures.
    QCoro::Task<> _venderPeso(std::shared_ptr<Venda> venda);
    // Waits for the comanda of sale `id`; ends without sending when the limit passes or a newer
    // plate became the sale.
    QCoro::Task<> _aguardarComanda(std::shared_ptr<Venda> venda);
    // Sends (and prints) the current weighing. Failures reach the caller.
    QCoro::Task<> _enviarAtendimento(std::shared_ptr<Venda> venda);
    // Before a printed comanda's sale: asks the printer and, while it cannot print, shows why
    // and asks again. False when sale `id` ended meanwhile (plate lifted, a newer plate).
    QCoro::Task<bool> _aguardarImpressora(std::shared_ptr<Venda> venda);
    // Waits at most `limite` for the next phase change (or resumption); true when it came.
    QCoro::Task<bool> _esperarMudanca(std::chrono::milliseconds limite);
    // Wakes the waits of _esperarMudanca.
    void _avisarMudanca();
    void _definirComandaNaoImpressa(std::optional<AtendimentoEntity> atendimento);
    // One part of tela() at a time.
    void setStatus(EnumStatusPesagem status);
    void setLoadingMessage(const QString &mensagem);
    void setMensagemErro(std::optional<QString> mensagem);
    // The error status of a weighing that cannot be sold: no net weight, or no value.
    static std::optional<EnumStatusPesagem> _recusa(const PesagemStore &pesagem);
    void definirPesagem(std::shared_ptr<PesagemStore> pesagem);
    void descartarMonitor();

    std::shared_ptr<IBalancaConfigService> m_balancaConfigService;
    std::shared_ptr<IPesagemService> m_pesagemService;
    std::shared_ptr<IImpressoraConfigService> m_impressoraConfigService;
    std::shared_ptr<IComandasConfigService> m_comandasConfigService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::shared_ptr<FontePesagem> m_fonte;
    TemposPesagem m_tempos;
    CargaPesagem m_carga;

    std::shared_ptr<BalancaConfigStore> m_balancaConfig;
    std::shared_ptr<ComandasConfigStore> m_comandasConfig;
    std::shared_ptr<ImpressoraConfigStore> m_impressoraConfig;
    std::shared_ptr<PesagemStore> m_pesagem;
    FasePesagem m_fase = FasePesagem::carregando;
    TelaPesagem m_tela;

    std::unique_ptr<EstabilizadorPeso> m_estabilizadorPeso;
    QMetaObject::Connection m_pesoSubscription;
    // The plate on the scale's sale. Not a phase: two sales overlap while an older plate's send
    // finishes, each holding its own.
    std::shared_ptr<Venda> m_vendaAtual;
    // The scale's last word, not a phase: a plate may be lifted in any phase (a send goes on).
    bool m_pratoNaBalanca = false;
    bool m_portaConfirmada = false;
    bool m_leituraPausada = false;
    std::optional<AtendimentoEntity> m_comandaNaoImpressa;
    // The journal's open sales from an earlier run or a send whose fate is unknown; a plate that
    // may be one of them is not sold.
    QList<VendaPendente> m_vendasAnteriores;
    QStringList m_avisosVenda;
    bool m_resolvendoVendas = false;
    // The journal may hold stored sales to close when their plate leaves.
    bool m_diarioComRegistradas = false;
    // A reprint of an earlier sale's ticket runs beside any phase.
    bool m_reimprimindo = false;
    std::optional<VinculacaoEntity> m_vinculacao;
    QPointer<ConclusaoMonitor> m_sinalAtual;
    // Every task of the loop runs in this scope: after dispose, or once the controller is gone,
    // none of them touches it again.
    CoroutineScope m_escopo;
};
