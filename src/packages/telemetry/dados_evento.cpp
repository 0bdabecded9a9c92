#include "telemetry/dados_evento.h"

MapaJson DadosEvento::toMap() const {
    MapaJson mapa;
    mapa.inserir(QStringLiteral("evento"), evento)
        .inserir(QStringLiteral("idCliente"), idCliente)
        .inserir(QStringLiteral("produto"), aplicativo.displayText())
        .inserir(QStringLiteral("detalhe"), detalhe);
    return mapa;
}
