/*
 * Turns static calls into signals of one global object created on first use; reports arriving
 * after its destruction at exit are dropped.
 */
#include "estado/respostas_servidor.h"

Q_GLOBAL_STATIC(RespostasServidor, g_respostas)

RespostasServidor &RespostasServidor::instancia() {
    return *g_respostas;
}

void RespostasServidor::respondeu() {
    if (!g_respostas.isDestroyed()) {
        Q_EMIT g_respostas->houveResposta();
    }
}

void RespostasServidor::semResposta(const QString &motivo) {
    if (!g_respostas.isDestroyed()) {
        Q_EMIT g_respostas->faltouResposta(motivo);
    }
}
