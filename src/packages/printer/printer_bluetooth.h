#pragma once

#include "printer/bluetooth_adapter.h"
#include "printer/i_printer_plugin.h"

#include <exception>

// A Bluetooth serial printer. The connection stays open in BluetoothInstance between prints and
// is reused while the connection text stays the same.
class PrinterBluetooth : public IPrinterPlugin {
public:
    QCoro::Task<> print(PrintParams params) override;
    // Switches the adapter on if needed; the bonded devices, unnamed ones as
    // "Nome não encontrado".
    QCoro::Task<QList<PrinterDevice>> getPrintersDevices() override;

    QCoro::Task<> connect(PrintParams params);
    // Closes the open connection, if any; the connection text is kept.
    QCoro::Task<> disconnect();
    // Reads the adapter state; asks to switch it on when it is off.
    QCoro::Task<> enable();
    QCoro::Task<QList<BluetoothDispositivo>> getBoundedDevices();

    // The PrinterException for a failure of the Bluetooth library; other errors unchanged.
    static std::exception_ptr mapearErro(std::exception_ptr erro);

private:
    QCoro::Task<> _write(QByteArray bytes);
};
