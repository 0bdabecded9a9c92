#include "telemetry/coleta_dados.h"

#include "telemetry/api.h"
#include "telemetry/device_info_utils.h"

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
    const ContagemEmAndamento contagem;
    MapaJson corpo = co_await DeviceInfoUtils::getAll();
    corpo.inserirTodos(dadosEvento.toMap());
    co_await Api::post(std::move(corpo));
}
