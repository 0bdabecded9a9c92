#pragma once

#include "printer/bluetooth_adapter.h"

#include <QString>

#include <memory>
#include <optional>

// The process-wide Bluetooth state: the one connection kept open between prints. Created on
// first use with the platform's adapter; lives as long as the process.
class BluetoothInstance {
public:
    static BluetoothInstance &instance();

    IBluetoothAdapter &adapter() { return *m_adapter; }
    // Replaces the adapter and forgets everything (tests, or a platform with its own adapter).
    void reiniciar(std::shared_ptr<IBluetoothAdapter> adapter);

    // Whether a connection is open.
    bool conectado() const { return conexao && conexao->isConnected(); }

    // Last read adapter state; undetermined until read.
    int estado = IBluetoothAdapter::estadoIndeterminado;
    std::shared_ptr<IBluetoothConexao> conexao;
    std::optional<BluetoothDispositivo> dispositivo;
    // Connection text of the last connection; kept after a disconnect.
    std::optional<QString> stringConexao;

private:
    BluetoothInstance();

    std::shared_ptr<IBluetoothAdapter> m_adapter;
};
