#pragma once

#include "pesagem/enum_status_pesagem.h"
#include "pesagem/i_pesagem_service.h"
#include "pesagem/pesagem_store.h"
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

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ConclusaoMonitor;

// Thrown by load() for any failure: the screen shows one fixed text, whatever the cause.
class BuscarConfigException : public AppException {
public:
    BuscarConfigException()
        : AppException(QStringLiteral("Erro ao buscar configurações.")) {}
};

// The weighing loop: loads the settings and products, keeps a scale monitor running, turns each
// stable weight into a priced weighing, waits for the comanda where needed, sends and prints.
// Everything the weighing screen shows is an observable value here. All on the UI thread.
class PesagemController : public QObject {
    Q_OBJECT

public:
    // The waits of the loop; tests shorten them.
    struct Tempos {
        // A paused loop looks again after this.
        std::chrono::milliseconds pausa{1000};
        // After a monitor failure, before the next round.
        std::chrono::milliseconds esperaAposErro{2000};
        // With the automatic port: how long the detection status shows before the next round.
        std::chrono::milliseconds esperaDeteccao{2000};
        // The test store's simulated weighing: before the weight and before the next round.
        std::chrono::milliseconds esperaMock{2000};
        // A refused weighing's error status stays this long.
        std::chrono::milliseconds esperaErroPesagem{2000};
        // The reusable comanda's number must be confirmed within this.
        std::chrono::milliseconds limiteComanda{20000};
        std::chrono::milliseconds verificacaoComanda{1000};
        // A printer that cannot print (no paper, cover open, offline) is asked again after this,
        // while the plate waits on the scale.
        std::chrono::milliseconds verificacaoImpressora{2000};
        // A failed load is tried again after this, for as long as it keeps failing.
        std::chrono::milliseconds repeticaoCarga{10000};
        EstabilizadorPeso::Tempos estabilizador{};
        std::chrono::milliseconds periodoPolling = LeituraBalanca::periodoPolling;
    };

    PesagemController(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                      std::shared_ptr<IPesagemService> pesagemService,
                      std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
                      std::shared_ptr<IComandasConfigService> comandasConfigService,
                      std::shared_ptr<IVinculacaoService> vinculacaoService,
                      QObject *parent = nullptr);
    PesagemController(std::shared_ptr<IBalancaConfigService> balancaConfigService,
                      std::shared_ptr<IPesagemService> pesagemService,
                      std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
                      std::shared_ptr<IComandasConfigService> comandasConfigService,
                      std::shared_ptr<IVinculacaoService> vinculacaoService, Tempos tempos,
                      QObject *parent = nullptr);
    ~PesagemController() override;

    const std::shared_ptr<BalancaConfigStore> &balancaConfig() const { return m_balancaConfig; }
    const std::shared_ptr<ComandasConfigStore> &comandasConfig() const { return m_comandasConfig; }
    const std::shared_ptr<ImpressoraConfigStore> &impressoraConfig() const {
        return m_impressoraConfig;
    }
    const std::shared_ptr<PesagemStore> &pesagem() const { return m_pesagem; }
    EnumStatusPesagem status() const { return m_status; }
    void setStatus(EnumStatusPesagem status);

    // The current load step; `loadingMessage` is its upper-case form, empty when not loading.
    void setLoadingMessage(const QString &mensagem);
    bool loading() const { return !m_loadingMessage.isEmpty(); }
    QString loadingMessage() const { return m_loadingMessage.toUpper(); }

    bool hasError() const;
    // The error without any "Exception: ", in upper case; empty without an error.
    QString mensagemErroFormatada() const;
    // Red while there is an error message, otherwise the status's colours.
    QColor corStatus() const;
    QColor corTexto() const;

    bool aguardandoLeituraDaComanda() const { return m_aguardandoLeituraDaComanda; }
    bool portaConfirmada() const { return m_portaConfirmada; }
    bool leituraPausada() const { return m_leituraPausada; }
    // The pairing record read at load (the screen's server check uses it).
    const std::optional<VinculacaoEntity> &vinculacao() const { return m_vinculacao; }
    bool descartado() const { return m_descartado; }
    // A ticket that failed after its service was stored, until the next sale: the text
    // "Atendimento #N registrado, mas a comanda não foi impressa", empty when there is none.
    QString comandaNaoImpressa() const;
    bool podeReimprimir() const { return m_comandaNaoImpressa.has_value(); }

    // Loads settings and products, then starts the monitoring loop. A failure shows "Erro ao
    // buscar configurações.", writes its cause to the error log and is tried again every
    // `repeticaoCarga` in the background (quietly: the error stays on screen) until a load
    // succeeds; the task itself completes after the first attempt. Only a disposal meanwhile
    // ends it with TarefaCancelada.
    QCoro::Task<> load();
    // Sends (and prints) the current weighing. Failures reach the caller (TarefaCancelada after a
    // disposal).
    QCoro::Task<> enviarAtendimento();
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
    void pesagemChanged();
    void statusChanged(EnumStatusPesagem status);
    void loadingMessageChanged();
    void mensagemErroChanged();
    void coresChanged();
    void comandaNaoImpressaChanged();

private:
    // Drive the reset and the comanda wait directly.
    friend class TstPesagemController;
    friend class TstPesagemPage;

    // The stabiliser's status callback and the stable-weight step.
    QCoro::Task<> _statusChanged(EnumStatusLeitura statusLeitura);
    QCoro::Task<> _pesoLido();
    void _resetarLeitura();
    // The steps of load(); any failure stops it.
    QCoro::Task<> _carregar();
    QCoro::Task<bool> _tentarCarga();
    QCoro::Task<> _repetirCarga();
    void _passoDaCarga(const QString &mensagem);
    void _configuracaoBalanca();
    QCoro::Task<> _iniciarMonitoramento();
    // One round of the loop: a monitor (or a simulated weighing) until it ends or fails.
    QCoro::Task<> _rodada(ConclusaoMonitor *sinal);
    // The stable weight's steps; `_pesoLido` sorts out their failures.
    QCoro::Task<> _venderPeso();
    QCoro::Task<> _lerPesoMock(ConclusaoMonitor *sinal);
    // Waits for the comanda of weighing `id`; ends without sending when the limit passes or a
    // newer plate became the weighing.
    QCoro::Task<> _aguardarComanda(int id);
    // Before a printed comanda's sale: asks the printer and, while it cannot print, shows why
    // and asks again. False when weighing `id` ended meanwhile (plate lifted, a newer plate).
    QCoro::Task<bool> _aguardarImpressora(int id);
    void _definirComandaNaoImpressa(std::optional<AtendimentoEntity> atendimento);
    void setMensagemErro(std::optional<QString> mensagem);
    // Recomputes the two colours after the status or the error changed.
    void _atualizarCores();
    // The error status of a weighing that cannot be sold: no net weight, or no value.
    static std::optional<EnumStatusPesagem> _recusa(const PesagemStore &pesagem);
    void definirPesagem(std::shared_ptr<PesagemStore> pesagem);
    void descartarMonitor();

    std::shared_ptr<IBalancaConfigService> m_balancaConfigService;
    std::shared_ptr<IPesagemService> m_pesagemService;
    std::shared_ptr<IImpressoraConfigService> m_impressoraConfigService;
    std::shared_ptr<IComandasConfigService> m_comandasConfigService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    Tempos m_tempos;

    std::shared_ptr<BalancaConfigStore> m_balancaConfig;
    std::shared_ptr<ComandasConfigStore> m_comandasConfig;
    std::shared_ptr<ImpressoraConfigStore> m_impressoraConfig;
    std::shared_ptr<PesagemStore> m_pesagem;
    EnumStatusPesagem m_status = EnumStatusPesagem::coloqueOPrato;
    QString m_loadingMessage;
    std::optional<QString> m_mensagemErro;
    QColor m_corStatus;
    QColor m_corTexto;

    std::unique_ptr<EstabilizadorPeso> m_estabilizadorPeso;
    QMetaObject::Connection m_pesoSubscription;
    bool m_monitorando = true;
    // A retried load keeps the error on screen instead of showing its steps.
    bool m_cargaSilenciosa = false;
    bool m_aguardandoLeituraDaComanda = false;
    // The weighing being completed: each stable plate takes the next number, so an older
    // plate's wait or send knows it is no longer the one on the scale.
    int m_pesagemAtual = 0;
    bool m_enviando = false;
    bool m_pratoNaBalanca = false;
    bool m_portaConfirmada = false;
    bool m_leituraPausada = false;
    std::optional<AtendimentoEntity> m_comandaNaoImpressa;
    bool m_reimprimindo = false;
    std::optional<VinculacaoEntity> m_vinculacao;
    std::unique_ptr<MonitorPesoSubscription> m_monitorPeso;
    QPointer<ConclusaoMonitor> m_sinalAtual;
    bool m_descartado = false;
    // Every task of the loop runs in this scope: after dispose, or once the controller is gone,
    // none of them touches it again.
    CoroutineScope m_escopo;
};
