#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One print request: where to (Bluetooth address, USB device path or port name, or host:port of
// a network printer), what, and how the USB transport writes it.
struct PrintParams {
    std::optional<QString> conexao;
    QByteArray bytes;
    // USB only: one write of the whole buffer; false writes byte by byte for slow printers.
    bool envioRapido = true;
};
