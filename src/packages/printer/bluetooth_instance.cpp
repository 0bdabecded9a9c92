/*
 * Creates the shared Bluetooth state on first use and can reset it around another adapter.
 */
#include "printer/bluetooth_instance.h"

#include <utility>

BluetoothInstance::BluetoothInstance()
    : m_adapter(criarBluetoothAdapterDaPlataforma()) {}

BluetoothInstance &BluetoothInstance::instance() {
    static BluetoothInstance instancia;
    return instancia;
}

void BluetoothInstance::reiniciar(std::shared_ptr<IBluetoothAdapter> adapter) {
    m_adapter = std::move(adapter);
    estado = IBluetoothAdapter::estadoIndeterminado;
    // Only drops this reference; `fechar` is not called here.
    conexao.reset();
    dispositivo.reset();
    stringConexao.reset();
}
