/*
 * Moves the pairing screen between step 1 and step 2, where a code is on display and a countdown
 * runs. `gerarCodigo` gives the API callbacks for a new code, for the pairing data and for a
 * refusal. When the countdown ends, `_renovarCodigo` repeats that request with the callback
 * remembered from the last one. The request and the renewal run under `m_escopo`, which `dispose`
 * cancels.
 */
#include "vinculacao/vinculacao_controller.h"

#include "pairing/empresa_teste.h"
#include "utils/app_exception.h"
#include "utils/text_utils.h"

#include <QPointer>

VinculacaoController::VinculacaoController(std::shared_ptr<IApiVinculacao> api,
                                           std::function<bool()> jaVinculada, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_jaVinculada(std::move(jaVinculada)) {
    m_contagem.setSingleShot(true);
    connect(&m_contagem, &QTimer::timeout, this, [this] { m_escopo.launch(_renovarCodigo()); });
}

VinculacaoController::~VinculacaoController() {
    dispose();
}

void VinculacaoController::dispose() {
    m_escopo.cancel();
    // The timer has to stop as well, since its timeout would launch another renewal.
    m_contagem.stop();
}

void VinculacaoController::setEtapa(int etapa) {
    // This comes before the comparison, so asking for step 1 stops the countdown even when the
    // step is already 1.
    if (etapa != 2) {
        m_contagem.stop();
    }
    if (m_etapa == etapa) {
        return;
    }
    m_etapa = etapa;
    Q_EMIT etapaChanged();
    // For a first code, which arrives in step 1, the countdown starts here. In a renewal the step
    // is already 2 and the method has returned above, so `_receberCodigo` restarts it. The member
    // is read again because a slot of `etapaChanged` may have moved the step.
    if (m_etapa == 2) {
        _iniciarContagem();
    }
}

void VinculacaoController::_setLoading(bool loading) {
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
}

QCoro::Task<> VinculacaoController::gerarCodigo(OnVinculacao onVinculacao) {
    // Anyone at the counter could otherwise take a paired station over: the test store records
    // nothing and takes any password.
    if (TextUtils::extractNumbers(m_cpfCnpj).trimmed() == EmpresaTeste::cpfCnpj() &&
        m_jaVinculada && m_jaVinculada()) {
        throw AppException(mensagemEmpresaTesteRecusada);
    }
    // Kept for the renewal, which starts from the timer and has no caller to supply it.
    m_onVinculacao = onVinculacao;
    _setLoading(true);
    // A callback that comes after the controller is destroyed finds this null and leaves it alone.
    // Pairing data is still passed to `onVinculacao` in that case.
    QPointer<VinculacaoController> guarda(this);
    const auto onCodigo = [guarda](const CodigoVinculacao &vinculacao) {
        if (guarda) {
            guarda->_receberCodigo(vinculacao);
        }
    };
    // The countdown stops first: no new code is asked for once the pairing data came.
    const auto aoVincular = [guarda, onVinculacao](const DadosAplicativo &dados) {
        if (guarda) {
            guarda->m_contagem.stop();
        }
        if (onVinculacao) {
            onVinculacao(dados);
        }
    };
    const auto aoRecusar = [guarda](const QString &mensagem) {
        if (guarda) {
            guarda->_recusar(mensagem);
        }
    };
    const Resultado<void> vinculando = co_await m_escopo.capturar(m_api->vincular(
        onCodigo, aoVincular, aoRecusar, m_cpfCnpj, AplicativoVinculadoEnum::quilora));
    // The failure is held as a value so that the loading flag is cleared before it is thrown
    // again.
    if (!vinculando) {
        _setLoading(false);
        vinculando.relancar();
    }
    setEtapa(2);
    _setLoading(false);
}

int VinculacaoController::duration() const {
    const qint64 segundos = QDateTime::currentDateTime().msecsTo(m_dataExpiracao) / 1000;
    // An expiry 90.7 seconds away gives 90, and one already past gives 1. The cap of 86400 seconds
    // keeps the conversion to int in range when the expiry is very distant.
    return segundos < 1 ? 1 : static_cast<int>(std::min<qint64>(segundos, 24 * 3600));
}

void VinculacaoController::_receberCodigo(const CodigoVinculacao &vinculacao) {
    if (m_codigo != vinculacao.codigo) {
        m_codigo = vinculacao.codigo;
        Q_EMIT codigoChanged();
    }
    if (m_dataExpiracao != vinculacao.dataExpiracao) {
        m_dataExpiracao = vinculacao.dataExpiracao;
        Q_EMIT dataExpiracaoChanged();
    }
    Q_EMIT codigoRecebido(vinculacao.codigo, vinculacao.dataExpiracao);
    if (m_etapa == 2) {
        _iniciarContagem();
    }
}

void VinculacaoController::_recusar(const QString &mensagem) {
    m_contagem.stop();
    setEtapa(1);
    Q_EMIT vinculacaoRecusada(mensagem);
}

void VinculacaoController::_iniciarContagem() {
    const int segundos = duration();
    m_contagem.start(std::chrono::seconds(segundos));
    Q_EMIT contagemIniciada(segundos);
}

QCoro::Task<> VinculacaoController::_renovarCodigo() {
    // A timer started this, so no caller could receive an exception; each failure becomes a signal
    // instead.
    const Resultado<void> renovado = co_await capturar(gerarCodigo(m_onVinculacao));
    if (renovado) {
        co_return;
    }
    if (const auto recusa = renovado.falha<VinculacaoRecusadaException>()) {
        // Refused while the new connection was being made: the same as refused later.
        _recusar(recusa->message());
        co_return;
    }
    setEtapa(1);
    Q_EMIT falhaRenovacao(renovado.mensagem());
}
