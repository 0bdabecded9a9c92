#include "estabilizador_peso.h"

#include "scale/leitura_balanca.h"
#include "utils/async_guard.h"

#include <QPointer>

#include <algorithm>

EstabilizadorPeso::EstabilizadorPeso(OnStatusChanged onStatusChanged, QObject *parent)
    : EstabilizadorPeso(std::move(onStatusChanged), Tempos{}, parent) {}

EstabilizadorPeso::EstabilizadorPeso(OnStatusChanged onStatusChanged, Tempos tempos,
                                     QObject *parent)
    : QObject(parent)
    , m_onStatusChanged(std::move(onStatusChanged))
    , m_tempos(tempos) {
    m_ultimaLeitura.start();
    // Armed only while something is on the scale, for the moment the silence may have become
    // long enough: an empty scale costs no wake-up at all, a weighed plate one every few seconds.
    m_verificacao.setParent(this);
    m_verificacao.setSingleShot(true);
    m_verificacao.setTimerType(Qt::PreciseTimer);
    connect(&m_verificacao, &QTimer::timeout, this,
            [this] { AsyncGuard::iniciarSemAguardar(verificarSilencio()); });
}

void EstabilizadorPeso::agendarVerificacao() {
    const auto restante =
        m_tempos.semLeitura - std::chrono::milliseconds(m_ultimaLeitura.elapsed());
    // One past the limit: the silence must be longer than it.
    m_verificacao.start(std::max(m_tempos.verificacao, restante + std::chrono::milliseconds(1)));
}

EstabilizadorPeso::~EstabilizadorPeso() {
    dispose();
}

void EstabilizadorPeso::dispose() {
    m_descartado = true;
    m_verificacao.stop();
}

void EstabilizadorPeso::definirEstabilizacao(EnumEstabilizacao estabilizacao) {
    m_estabilizacao = estabilizacao;
    m_contador = 0;
    m_inicioSequencia.reset();
    m_vazias = 0;
}

void EstabilizadorPeso::registrarLeitura() {
    m_ultimaLeitura.restart();
    if (!m_verificacao.isActive()) {
        agendarVerificacao();
    }
}

QCoro::Task<> EstabilizadorPeso::esvaziar() {
    m_peso = 0;
    m_contador = 0;
    m_inicioSequencia.reset();
    m_vazias = 0;
    const QPointer<EstabilizadorPeso> vivo(this);
    sendEvent();
    // A listener may have dropped the stabiliser.
    if (!vivo || m_descartado) {
        co_return;
    }
    co_await changeStatus(EnumStatusLeitura::semPeso);
}

QCoro::Task<> EstabilizadorPeso::verificarSilencio() {
    if (m_descartado || m_status == EnumStatusLeitura::semPeso) {
        co_return;
    }
    if (m_ultimaLeitura.elapsed() <= m_tempos.semLeitura.count()) {
        // Readings came meanwhile.
        agendarVerificacao();
        co_return;
    }
    co_await esvaziar();
}

QCoro::Task<> EstabilizadorPeso::verificarLeitura(LeituraPeso leitura) {
    if (m_descartado) {
        co_return;
    }
    if (m_estabilizacao == EnumEstabilizacao::rapida) {
        co_await verificarRapida(leitura);
        co_return;
    }
    // The old rule never heard of moving frames or of an empty scale: both were silence.
    if (leitura.peso && *leitura.peso >= LeituraBalanca::pesoMinimo) {
        co_await verificarPeso(*leitura.peso);
    }
}

QCoro::Task<> EstabilizadorPeso::verificarRapida(LeituraPeso leitura) {
    registrarLeitura();
    const bool vazia = leitura.peso && (*leitura.peso < LeituraBalanca::pesoMinimo ||
                                        *leitura.peso < m_limiteVazio);
    if (vazia) {
        m_contador = 0;
        m_inicioSequencia.reset();
        if (m_status != EnumStatusLeitura::semPeso && ++m_vazias >= leiturasVaziasNecessarias) {
            co_await esvaziar();
        }
        co_return;
    }
    m_vazias = 0;
    // A weighed plate stays weighed until it is lifted (food added, a hand on the rim).
    if (m_status == EnumStatusLeitura::pesado) {
        co_return;
    }
    const QPointer<EstabilizadorPeso> vivo(this);
    co_await changeStatus(EnumStatusLeitura::pesando);
    if (!vivo || m_descartado || m_status == EnumStatusLeitura::pesado) {
        co_return;
    }
    if (!leitura.peso) {
        // The scale says it moves: what came before does not count.
        m_contador = 0;
        m_inicioSequencia.reset();
        co_return;
    }
    if (!m_inicioSequencia || *leitura.peso != m_peso) {
        m_peso = *leitura.peso;
        m_contador = 0;
        m_inicioSequencia = leitura.instante;
        co_return;
    }
    ++m_contador;
    const auto faixa = std::chrono::duration_cast<std::chrono::milliseconds>(leitura.instante -
                                                                             *m_inicioSequencia);
    if (m_contador + 1 < leiturasEstaveisMinimas || faixa < m_tempos.faixaEstavel) {
        co_return;
    }
    m_leiturasDoUltimoPeso = m_contador + 1;
    m_faixaDoUltimoPeso = faixa;
    m_inicioSequencia.reset();
    sendEvent();
    if (!vivo || m_descartado) {
        co_return;
    }
    co_await changeStatus(EnumStatusLeitura::pesado);
}

QCoro::Task<> EstabilizadorPeso::verificarPeso(double peso) {
    if (m_descartado) {
        co_return;
    }
    registrarLeitura();
    // A weighed plate stays weighed until the scale goes quiet.
    if (m_status == EnumStatusLeitura::pesado) {
        co_return;
    }
    const QPointer<EstabilizadorPeso> vivo(this);
    co_await changeStatus(EnumStatusLeitura::pesando);
    if (!vivo || m_descartado) {
        co_return;
    }
    if (peso == m_peso) {
        if (++m_contador == leiturasIguaisNecessarias) {
            sendEvent();
            if (!vivo || m_descartado) {
                co_return;
            }
            co_await changeStatus(EnumStatusLeitura::pesado);
        }
    } else {
        m_contador = 0;
        m_peso = peso;
    }
}

QCoro::Task<> EstabilizadorPeso::changeStatus(EnumStatusLeitura status) {
    if (m_descartado) {
        co_return;
    }
    m_status = status;
    // A copy: the stabiliser may be gone before the callback finishes.
    const OnStatusChanged callback = m_onStatusChanged;
    if (callback) {
        co_await callback(status);
    }
}

void EstabilizadorPeso::sendEvent() {
    Q_EMIT pesoEstavel(m_peso);
}
