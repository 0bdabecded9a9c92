#pragma once

#include "telemetry/dados_evento.h"

#include <QCoroTask>

// Sends usage events to the analytics service.
class ColetaDados {
public:
    ColetaDados() = delete;

    // The environment variable the test runner sets; while it is set nothing is sent.
    static const char *variavelExecucaoTeste() { return "QUILORA_EXECUCAO_TESTE"; }
    static bool execucaoDeTeste();

    // Events sent at once, at most; a further one is dropped (with a console line) until one of
    // them ends, so a service that stopped answering never piles them up.
    static constexpr int maximoEmAndamento = 4;

    // Posts the device description followed by `dadosEvento.toMap()`. Completes after the post
    // (at once under the test-run flag, or when maximoEmAndamento are under way). Fails when the
    // device cannot be described or the post gets no answer; callers start it through
    // AsyncGuard, which writes that to the console.
    static QCoro::Task<> event(DadosEvento dadosEvento);

    // Events started and not yet finished, in this process (tests wait for 0 so that a late
    // answer to one test's event is never counted by the next).
    static int eventosEmAndamento();
};
