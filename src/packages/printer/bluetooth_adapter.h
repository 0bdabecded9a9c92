#pragma once

#include "utils/app_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A bonded (paired) Bluetooth device.
struct BluetoothDispositivo {
    std::optional<QString> nome;
    QString endereco;

    bool operator==(const BluetoothDispositivo &) const = default;
};

// An open serial (RFCOMM) connection to one device.
class IBluetoothConexao {
public:
    virtual ~IBluetoothConexao() = default;
    virtual bool isConnected() const = 0;
    // Adds the bytes to the output and completes when all were sent.
    virtual QCoro::Task<> enviar(QByteArray bytes) = 0;
    virtual QCoro::Task<> fechar() = 0;
};

// The Bluetooth serial library as the printer transport uses it.
class IBluetoothAdapter {
public:
    // Adapter states as the library reports them.
    static constexpr int estadoIndeterminado = -2;
    static constexpr int estadoDesligado = 10;
    static constexpr int estadoLigado = 12;

    virtual ~IBluetoothAdapter() = default;
    virtual QCoro::Task<int> estado() = 0;
    // Asks the platform to switch the adapter on.
    virtual QCoro::Task<> solicitarLigar() = 0;
    virtual QCoro::Task<QList<BluetoothDispositivo>> dispositivosPareados() = 0;
    virtual QCoro::Task<std::shared_ptr<IBluetoothConexao>> conectar(QString endereco) = 0;
};

// The platform has no Bluetooth serial implementation.
class BluetoothSemImplementacaoException : public AppException {
public:
    using AppException::AppException;
};

// A failure the platform reports with an error code ("connect_error", "bluetooth_unavailable",
// "no_permissions", ...).
class BluetoothPlataformaException : public AppException {
public:
    BluetoothPlataformaException(QString codigo, QString message)
        : AppException(std::move(message))
        , m_codigo(std::move(codigo)) {}
    const QString &codigo() const { return m_codigo; }

private:
    QString m_codigo;
};

// The adapter of a platform without Bluetooth serial (Windows and Linux builds of this system):
// every operation fails with BluetoothSemImplementacaoException.
class BluetoothAdapterIndisponivel : public IBluetoothAdapter {
public:
    QCoro::Task<int> estado() override;
    QCoro::Task<> solicitarLigar() override;
    QCoro::Task<QList<BluetoothDispositivo>> dispositivosPareados() override;
    QCoro::Task<std::shared_ptr<IBluetoothConexao>> conectar(QString endereco) override;
};

// The adapter of this platform.
std::shared_ptr<IBluetoothAdapter> criarBluetoothAdapterDaPlataforma();
