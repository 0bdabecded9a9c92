/*
 * Merges the device description with one event's fields and posts the result, unless the test-run
 * variable is set or the limit of simultaneous sends is reached. A counter shared by the process,
 * raised for the life of each send, is what both the limit and eventosEmAndamento() read.
 */
#include "telemetry/coleta_dados.h"

#include "telemetry/api.h"
#include "telemetry/device_info_utils.h"

#include <QtDebug>

namespace {

int g_emAndamento = 0;

class ContagemEmAndamento {
public:
    ContagemEmAndamento() { ++g_emAndamento; }
    ~ContagemEmAndamento() { --g_emAndamento; }
    ContagemEmAndamento(const ContagemEmAndamento &) = delete;
    ContagemEmAndamento &operator=(const ContagemEmAndamento &) = delete;
};

} // namespace

int ColetaDados::eventosEmAndamento() {
    return g_emAndamento;
}

bool ColetaDados::execucaoDeTeste() {
    return qEnvironmentVariableIsSet(variavelExecucaoTeste());
}

QCoro::Task<> ColetaDados::event(DadosEvento dadosEvento) {
    if (execucaoDeTeste()) {
        co_return;
    }
    if (g_emAndamento >= maximoEmAndamento) {
        // Events are never queued: this one is lost, as a failed one would be.
        qWarning().noquote() << QStringLiteral("Evento de uso descartado (%1 ainda em envio): %2")
                                    .arg(g_emAndamento)
                                    .arg(dadosEvento.evento);
        co_return;
    }
    // Lives in the coroutine frame, so the count falls whether the send returns or throws, and
    // stays raised across both awaits below.
    const ContagemEmAndamento contagem;
    MapaJson corpo = co_await DeviceInfoUtils::getAll();
    corpo.inserirTodos(dadosEvento.toMap());
    co_await Api::post(std::move(corpo));
}
