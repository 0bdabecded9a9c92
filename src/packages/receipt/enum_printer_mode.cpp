#include "receipt/enum_printer_mode.h"

QString EnumPrinterMode::displayText() const {
    switch (m_valor) {
    case desabilitado:
        return QStringLiteral("Desabilitado (Padrão)");
    case modo1:
        return QStringLiteral("Modo 1");
    case modo2:
        return QStringLiteral("Modo 2");
    case elgin:
        return QStringLiteral("Elgin");
    case pos:
        return QStringLiteral("POS");
    case modo3:
        return QStringLiteral("Modo 3");
    }
    return {};
}

const QList<EnumPrinterMode> &EnumPrinterMode::values() {
    static const QList<EnumPrinterMode> valores{desabilitado, modo1, modo2, elgin, pos, modo3};
    return valores;
}

std::optional<EnumPrinterMode> EnumPrinterMode::getByValue(int value) {
    for (const EnumPrinterMode &modo : values()) {
        if (modo.value() == value) {
            return modo;
        }
    }
    return std::nullopt;
}

std::optional<EnumPrinterMode> EnumPrinterMode::getByDescription(const QString &descricao) {
    for (const EnumPrinterMode &modo : values()) {
        if (modo.displayText() == descricao) {
            return modo;
        }
    }
    return std::nullopt;
}
