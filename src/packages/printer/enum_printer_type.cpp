#include "printer/enum_printer_type.h"

QString EnumPrinterType::displayText() const {
    switch (m_valor) {
    case bluetooth:
        return QStringLiteral("Impressão via bluetooth");
    case usbSerial:
        return QStringLiteral("Impressão via USB");
    case network:
        return QStringLiteral("Impressão via rede");
    case sdk:
        return QStringLiteral("Impressão via SDK");
    }
    return {};
}

const QList<EnumPrinterType> &EnumPrinterType::values() {
    static const QList<EnumPrinterType> valores{bluetooth, usbSerial, network, sdk};
    return valores;
}

std::optional<EnumPrinterType> EnumPrinterType::getByValue(int value) {
    for (const EnumPrinterType &tipo : values()) {
        if (tipo.value() == value) {
            return tipo;
        }
    }
    return std::nullopt;
}
