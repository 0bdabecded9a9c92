/*
 * Provides the adapter for platforms without Bluetooth serial, whose operations all throw the same
 * exception. They are coroutines, so the exception is kept in the returned task and reaches the
 * caller on awaiting it.
 */
#include "printer/bluetooth_adapter.h"

namespace {

[[noreturn]] void semImplementacao() {
    throw BluetoothSemImplementacaoException(
        QStringLiteral("Bluetooth serial não está disponível nesta plataforma."));
}

} // namespace

QCoro::Task<int> BluetoothAdapterIndisponivel::estado() {
    semImplementacao();
    // Never reached, but it makes the function a coroutine; without it the exception would leave
    // at the call itself.
    co_return estadoIndeterminado;
}

QCoro::Task<> BluetoothAdapterIndisponivel::solicitarLigar() {
    semImplementacao();
    co_return;
}

QCoro::Task<QList<BluetoothDispositivo>> BluetoothAdapterIndisponivel::dispositivosPareados() {
    semImplementacao();
    co_return QList<BluetoothDispositivo>{};
}

QCoro::Task<std::shared_ptr<IBluetoothConexao>>
BluetoothAdapterIndisponivel::conectar(QString /*endereco*/) {
    semImplementacao();
    co_return std::shared_ptr<IBluetoothConexao>();
}

std::shared_ptr<IBluetoothAdapter> criarBluetoothAdapterDaPlataforma() {
    return std::make_shared<BluetoothAdapterIndisponivel>();
}
