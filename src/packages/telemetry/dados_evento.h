#pragma once

#include "telemetry/enum_aplicativo.h"
#include "telemetry/mapa_json.h"

#include <QString>

// One usage event as the analytics service receives it, before the device description.
struct DadosEvento {
    // Text of the event kind (ColetaDadosEventoEnum::displayText()).
    QString evento;
    // The establishment's customer id as decimal text; "0" when the device is not paired.
    QString idCliente = QStringLiteral("0");
    EnumAplicativo aplicativo = EnumAplicativo::quilora;
    MapaJson detalhe;

    // { "evento", "idCliente", "produto", "detalhe" }, in this order.
    MapaJson toMap() const;
};
