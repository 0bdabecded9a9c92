#pragma once

#include "telemetry/mapa_json.h"

#include <QCoroTask>

// The device description that opens every usage event.
class DeviceInfoUtils {
public:
    DeviceInfoUtils() = delete;

    // { "versaoProduto", "serialDispositivo", "modeloDispositivo", "sistemaOperacional",
    //   "versaoSistemaOperacional" }, in this order. Fails when the serial number or the
    // manufacturer cannot be read (WindowsDevice).
    static QCoro::Task<MapaJson> getAll();

    // Version of the installed application: the application object's, else the build's.
    static QString versaoProduto();
    // "Windows" on Windows, the system's own name elsewhere.
    static QString sistemaOperacional();
    // The product name as the operating system reports it ("Windows 10 Pro").
    static QString versaoSistemaOperacional();
};
