/*
 * Sends a usage event as the device information joined with the event's own map.
 */
#include "telemetry/coleta_dados.h"

#include "telemetry/api.h"
#include "telemetry/device_info_utils.h"

// Presence alone counts: even an empty value stops the sending.
bool ColetaDados::execucaoDeTeste() {
    return qEnvironmentVariableIsSet(variavelExecucaoTeste());
}

QCoro::Task<> ColetaDados::event(DadosEvento dadosEvento) {
    if (execucaoDeTeste()) {
        co_return;
    }
    MapaJson corpo = co_await DeviceInfoUtils::getAll();
    corpo.inserirTodos(dadosEvento.toMap());
    co_await Api::post(std::move(corpo));
}
