/*
 * Prints over the single connection held in `BluetoothInstance`, so consecutive prints to one
 * address reuse it. A print closes a connection made for another address, connects if none is
 * open, and then writes. Connecting reads the adapter state first unless it was last seen on.
 * Known adapter errors met while connecting, enabling or listing devices become texts for the
 * screen; an error of the write itself passes on unchanged.
 */
#include "printer/printer_bluetooth.h"

#include "printer/bluetooth_instance.h"
#include "printer/printer_exception.h"

// Rethrows the error to learn its type. One it does not recognise comes back as the same pointer,
// so a `PrinterException` thrown in `connect`, or already mapped by `enable`, keeps its text.
std::exception_ptr PrinterBluetooth::mapearErro(std::exception_ptr erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const BluetoothSemImplementacaoException &) {
        return std::make_exception_ptr(PrinterException(
            QStringLiteral("Este dispositivo não possui hardware para bluetooth.")));
    } catch (const BluetoothPlataformaException &e) {
        if (e.codigo() == QLatin1String("connect_error")) {
            return std::make_exception_ptr(
                PrinterException(QStringLiteral("Não foi possível conectar à impressora.")));
        }
        if (e.codigo() == QLatin1String("bluetooth_unavailable")) {
            return std::make_exception_ptr(
                PrinterException(QStringLiteral("A impressão bluetooth está indisponível.")));
        }
        if (e.codigo() == QLatin1String("no_permissions")) {
            return std::make_exception_ptr(
                PrinterException(QStringLiteral("Permissão não concedida ao aplicativo.")));
        }
        return erro;
    } catch (...) {
        return erro;
    }
}

QCoro::Task<> PrinterBluetooth::print(PrintParams params) {
    BluetoothInstance &bt = BluetoothInstance::instance();
    // The old connection must go first, because `connect` refuses another address while one is
    // open. A request without an address also differs from the stored one, so the connection is
    // closed before `connect` rejects the request.
    if (bt.stringConexao != params.conexao && bt.conectado()) {
        co_await disconnect();
    }
    if (!bt.conectado()) {
        co_await connect(params);
    }
    co_await _write(params.bytes);
}

QCoro::Task<> PrinterBluetooth::_write(QByteArray bytes) {
    BluetoothInstance &bt = BluetoothInstance::instance();
    // Checked again because the link can drop after `print` found it open or `connect` made it.
    if (!bt.conectado() || !bt.dispositivo.has_value()) {
        throw PrinterNoConnectionException(
            QStringLiteral("Conexão da impressora está indisponível."));
    }
    // Keeps the connection alive across the await, even if the shared state is reset meanwhile.
    const std::shared_ptr<IBluetoothConexao> conexao = bt.conexao;
    co_await conexao->enviar(std::move(bytes));
}

QCoro::Task<> PrinterBluetooth::connect(PrintParams params) {
    std::exception_ptr erro;
    try {
        BluetoothInstance &bt = BluetoothInstance::instance();
        if (!params.conexao.has_value() || params.conexao->isEmpty()) {
            throw PrinterException(QStringLiteral("Conexão bluetooth não informado."));
        }
        const QString endereco = *params.conexao;
        if (bt.conectado() && bt.dispositivo.has_value() && bt.dispositivo->endereco != endereco) {
            throw PrinterException(QStringLiteral("Já existe um dispositivo bluetooth conectado."));
        }
        // An open connection with an unread adapter state is closed and made anew; the unread
        // state also leads to `enable` below.
        if (bt.estado == IBluetoothAdapter::estadoIndeterminado && bt.conectado()) {
            co_await disconnect();
        }
        if (bt.estado != IBluetoothAdapter::estadoLigado) {
            co_await enable();
        }
        std::shared_ptr<IBluetoothConexao> conexao = co_await bt.adapter().conectar(endereco);
        // Stored only after `conectar` succeeded, so its failure leaves these three fields as they
        // were just before that call.
        bt.conexao = std::move(conexao);
        bt.stringConexao = endereco;
        bt.dispositivo = BluetoothDispositivo{std::nullopt, endereco};
    } catch (...) {
        erro = mapearErro(std::current_exception());
    }
    if (erro) {
        std::rethrow_exception(erro);
    }
}

QCoro::Task<> PrinterBluetooth::disconnect() {
    BluetoothInstance &bt = BluetoothInstance::instance();
    if (bt.conexao) {
        // The shared state is cleared before the await: code that runs during the close already
        // sees no connection, and a failing close leaves none behind.
        const std::shared_ptr<IBluetoothConexao> conexao = std::move(bt.conexao);
        bt.conexao.reset();
        bt.dispositivo.reset();
        co_await conexao->fechar();
    }
}

QCoro::Task<> PrinterBluetooth::enable() {
    std::exception_ptr erro;
    try {
        BluetoothInstance &bt = BluetoothInstance::instance();
        const int estado = co_await bt.adapter().estado();
        // Holds the state read before any request to switch on. After such a request it still says
        // off, so the next `connect` reads the adapter again.
        bt.estado = estado;
        if (estado == IBluetoothAdapter::estadoIndeterminado && bt.conectado()) {
            co_await disconnect();
        }
        // Other states, undetermined included, return without an error, so a normal return does
        // not prove that the adapter is on.
        if (estado == IBluetoothAdapter::estadoDesligado) {
            co_await bt.adapter().solicitarLigar();
        }
    } catch (...) {
        erro = mapearErro(std::current_exception());
    }
    if (erro) {
        std::rethrow_exception(erro);
    }
}

QCoro::Task<QList<BluetoothDispositivo>> PrinterBluetooth::getBoundedDevices() {
    std::exception_ptr erro;
    QList<BluetoothDispositivo> dispositivos;
    try {
        dispositivos = co_await BluetoothInstance::instance().adapter().dispositivosPareados();
    } catch (...) {
        erro = mapearErro(std::current_exception());
    }
    if (erro) {
        std::rethrow_exception(erro);
    }
    co_return dispositivos;
}

QCoro::Task<QList<PrinterDevice>> PrinterBluetooth::getPrintersDevices() {
    // Comes before the listing so that an adapter that is off is asked to switch on; an error here
    // ends the call with nothing listed.
    co_await enable();
    const QList<BluetoothDispositivo> pareados = co_await getBoundedDevices();
    QList<PrinterDevice> dispositivos;
    for (const BluetoothDispositivo &d : pareados) {
        // A device without a name stays in the list under a fixed text, since its address is what
        // a connection needs.
        dispositivos << PrinterDevice{d.nome.value_or(QStringLiteral("Nome não encontrado")),
                                      d.endereco, EnumPrinterType::bluetooth};
    }
    co_return dispositivos;
}
