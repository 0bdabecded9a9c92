#include "estabilizador_peso.h"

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

QCoro::Task<> EstabilizadorPeso::verificarSilencio() {
    if (m_descartado || m_status == EnumStatusLeitura::semPeso) {
        co_return;
    }
    if (m_ultimaLeitura.elapsed() <= m_tempos.semLeitura.count()) {
        // Readings came meanwhile.
        agendarVerificacao();
        co_return;
    }
    m_peso = 0;
    const QPointer<EstabilizadorPeso> vivo(this);
    sendEvent();
    // A listener may have dropped the stabiliser.
    if (!vivo || m_descartado) {
        co_return;
    }
    co_await changeStatus(EnumStatusLeitura::semPeso);
}

QCoro::Task<> EstabilizadorPeso::verificarPeso(double peso) {
    if (m_descartado) {
        co_return;
    }
    m_ultimaLeitura.restart();
    if (!m_verificacao.isActive()) {
        agendarVerificacao();
    }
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
