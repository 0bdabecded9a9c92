/*
 * Runs the start-up sequence and chooses the first screen. load takes the steps in order: old
 * logs, full screen, reading and validating the pairing, and, for a local server, checking that it
 * answers and asking for a new address if not. It ends at weighing or at pairing. The screen's
 * widget may be destroyed during a wait, so load holds it in a QPointer and stops when it is gone.
 */
#include "splash/splash_controller.h"

#include "core/router.h"
#include "hub/hub_atendimento.h"
#include "logs/log_utils.h"
#include "pesagem/i_pesagem_service.h"
#include "plugins/fullscreen_plugin.h"
#include "servidor_config/servidor_config_dialog.h"
#include "utils/coroutine_scope.h"
#include "utils/process_info.h"

#include <QCoroTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

// Wakes the wait for full screen whenever the window is resized, moved or changes state.
class AvisoGeometria : public QObject {
public:
    AvisoGeometria(QWidget *janela, QTimer &despertar)
        : m_despertar(despertar) {
        janela->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *evento) override {
        switch (evento->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            // Restarts the same timer that holds the time limit, so the waiting coroutine resumes
            // from the event loop and not from inside this event's handling.
            m_despertar.start(0);
            break;
        default:
            break;
        }
        // The event is only observed; returning true would keep it from the window.
        return false;
    }

private:
    QTimer &m_despertar;
};

// One of the start screen's designed pauses; how long it really lasted is kept apart, so the
// start-up benchmark can tell the pauses from the work.
QCoro::Task<> pausa(std::chrono::milliseconds tempo) {
    const auto inicio = std::chrono::steady_clock::now();
    co_await QCoro::sleepFor(tempo);
    ProcessInfo::somarPausa(std::chrono::steady_clock::now() - inicio);
}

// The record is taken by value, so only host and port differ from what was read at start-up. Being
// a coroutine, it carries an exception from saveOrUpdate in its task, where the dialog picks it
// up.
QCoro::Task<> salvarEndereco(std::shared_ptr<IVinculacaoService> vinculacaoService,
                             VinculacaoEntity vinculacao, QString host, QString porta) {
    vinculacao.host = std::move(host);
    vinculacao.porta = std::move(porta);
    vinculacaoService->saveOrUpdate(vinculacao);
    co_return;
}

} // namespace

SplashController::SplashController(std::shared_ptr<IVinculacaoService> vinculacaoService,
                                   std::shared_ptr<IPesagemService> pesagemService,
                                   std::shared_ptr<FabricaHubAtendimento> fabricaHub,
                                   QPointer<Router> router, SplashTempos tempos, QObject *parent)
    : QObject(parent)
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_pesagemService(std::move(pesagemService))
    , m_fabricaHub(std::move(fabricaHub))
    , m_router(std::move(router))
    , m_tempos(tempos) {
    // The router is not required here: load checks it before navigating, and without one it ends
    // with no change of screen.
    if (!m_vinculacaoService || !m_pesagemService || !m_fabricaHub) {
        throw AppException(QStringLiteral("SplashController sem serviços."));
    }
}

void SplashController::setMessage(const QString &message) {
    if (message != m_message) {
        m_message = message;
        Q_EMIT messageChanged();
    }
}

QCoro::Task<> SplashController::load(QWidget *context) {
    const QPointer<QWidget> tela = context;
    co_await LogUtils::deleteOldLogs();

    co_await pausa(m_tempos.antesTelaCheia);
    if (!tela) {
        co_return;
    }
    co_await telaCheia(tela);
    if (!tela) {
        co_return;
    }
    setMessage(QStringLiteral("Carregando..."));

    const auto lida = tentar([this] { return m_vinculacaoService->getFirst(); });
    if (!lida) {
        // An unreadable pairing counts as none: the device goes to pairing.
        co_await LogUtils::saveLog(lida.erro());
    }
    // An unreadable record and an absent one look the same from here on, and _vinculado answers
    // false to both.
    const std::optional<VinculacaoEntity> vinculacao = lida ? *lida : std::nullopt;
    const bool vinculado = co_await _vinculado(vinculacao);
    if (!tela) {
        co_return;
    }

    if (vinculado) {
        if (vinculacao && vinculacao->servidorLocal) {
            const bool responde = co_await servidorResponde(*vinculacao);
            if (!tela) {
                co_return;
            }
            // When corrigirServidor returns false with the screen still there, a working address
            // has been saved, and the start goes on to weighing.
            if (!responde) {
                const bool vincular = co_await corrigirServidor(tela, *vinculacao);
                if (!tela) {
                    co_return;
                }
                if (vincular) {
                    if (m_router) {
                        co_await m_router->navegar(QStringLiteral("/vincular/"));
                    }
                    co_return;
                }
            }
        }
        if (m_router) {
            co_await m_router->navegar(QStringLiteral("/pesagem/"));
        }
        co_return;
    }
    if (m_router) {
        co_await m_router->navegar(QStringLiteral("/vincular/"));
    }
}

QCoro::Task<> SplashController::telaCheia(QPointer<QWidget> context) {
    QWidget *janela = context->window();
    // The window state alone is not enough: a window can be marked full screen before its geometry
    // covers the screen.
    if (janela->isFullScreen() && FullscreenPlugin::cobreTela(janela)) {
        co_return;
    }
    // The window manager may take a moment; without one the window covers the screen itself.
    // Each change of the window's geometry or state looks again at once, so the start goes on
    // as soon as the screen is covered.
    QTimer despertar;
    despertar.setSingleShot(true);
    // Declared after the timer it refers to, so it is destroyed first and no event can reach a
    // dead timer.
    const AvisoGeometria aviso(janela, despertar);
    FullscreenPlugin::mostrarTelaCheia(janela);
    // The deadline is fixed once, so repeated geometry events cannot extend it: with a limit of
    // 800 ms, a wake-up after 300 ms leaves 500 ms.
    const auto fim = std::chrono::steady_clock::now() + m_tempos.limiteTelaCheia;
    while (context && !FullscreenPlugin::cobreTela(context->window())) {
        // Rounded up, so 0.4 ms left becomes a 1 ms wait. Rounding down would give 0 and end the
        // loop before the deadline.
        const auto resto =
            std::chrono::ceil<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
        if (resto.count() <= 0) {
            break;
        }
        despertar.start(resto);
        co_await despertar;
    }
    if (context) {
        // Reached whether the window covered the screen in time or the limit ran out.
        FullscreenPlugin::cobrirTela(context->window());
    }
}

QCoro::Task<bool> SplashController::_vinculado(std::optional<VinculacaoEntity> vinculacao) {
    setMessage(QStringLiteral("Verificando vinculação..."));
    co_await pausa(m_tempos.verificacao);
    if (!vinculacao) {
        co_return false;
    }
    const std::shared_ptr<IPesagemService> pesagemService = m_pesagemService;
    const Resultado<void> valida =
        co_await capturar(pesagemService->validarVinculacao(*vinculacao));
    // Only NaoVinculadoException means unpaired. After another failure, such as a server that does
    // not answer, the station still counts as paired, and load goes on to check a local server
    // itself.
    co_return !valida.falhouCom<NaoVinculadoException>();
}

QCoro::Task<bool> SplashController::servidorResponde(VinculacaoEntity vinculacao) {
    const Resultado<bool> responde =
        co_await capturar(FabricaHubAtendimento::testarConexao(m_fabricaHub, vinculacao));
    // A test that fails with an exception counts as no answer, just like false.
    co_return responde ? *responde : false;
}

QCoro::Task<bool> SplashController::corrigirServidor(QPointer<QWidget> context,
                                                     VinculacaoEntity vinculacao) {
    const ServidorConfigDialog::OnSalvar onSalvar = [vinculacaoService = m_vinculacaoService,
                                                     vinculacao](QString host, QString porta) {
        return salvarEndereco(vinculacaoService, vinculacao, std::move(host), std::move(porta));
    };
    // Without a cancel button only a working, saved address closes it, or pairing again when
    // the station keeps no password to allow another address.
    auto vincular = std::make_shared<bool>(false);
    // configurar calls the callback before it completes, so the flag is final when read below. It
    // is shared because the dialog keeps its own copy of the callback. A failed save is thrown
    // from here to load.
    co_await ServidorConfigDialog::configurar(context, onSalvar, vinculacao, false,
                                              ServidorConfigDialog::testarPeloHub(m_fabricaHub),
                                              [vincular] { *vincular = true; });
    co_return *vincular;
}
