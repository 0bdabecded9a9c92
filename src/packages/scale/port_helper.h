#pragma once

#include "balanca_config.h"
#include "dispositivo_serial.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Turns the port setting of a scale into an open, configured port, detecting the scale's port
// when the setting is "Automática". Ports come from `SerialPlugin::instance()`. Every probed
// port is closed and released before the next one is tried.
class PortHelper {
public:
    // Reception time limit of a port being probed.
    static constexpr int tempoLimiteSondagemMillis = 1000;

    // The named port, or the detected one for "Automática" (listen detection when
    // `config.leituraContinua`), opened and configured (400 ms settling included).
    // LeituraBalancaErroPorta when no port is found or it cannot be opened; a configuration
    // error is raised unchanged. On failure the port is closed and released.
    // `timeoutMillis` is the reception time limit of the returned port (none: no limit).
    static QCoro::Task<std::unique_ptr<IDispositivoSerial>>
    getPorta(BalancaConfig config, std::optional<int> timeoutMillis);

    // First listed port that answers 0x05 with at least one byte within `config.sleep` ms after
    // configuring; none when no port does.
    static QCoro::Task<std::optional<QString>> getPortaAutomatica(BalancaConfig config);

    // First listed port whose reception stream delivers bytes before its 1000 ms time limit;
    // none when no port does.
    static QCoro::Task<std::optional<QString>> getPortaAutomaticaListen(BalancaConfig config);
};
