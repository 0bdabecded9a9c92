#pragma once

#include <QList>
#include <QString>

#include <optional>

// How the receipt printer is reached. The enumerator is the number stored in the printer
// settings (`tipo_comunicacao_impressora`); `values()` is the declaration order.
class EnumPrinterType {
public:
    enum Valor : int { bluetooth = 0, usbSerial = 1, network = 2, sdk = 3 };

    constexpr EnumPrinterType(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;

    static const QList<EnumPrinterType> &values();
    // First value in declaration order whose number is `value`, or none.
    static std::optional<EnumPrinterType> getByValue(int value);

private:
    Valor m_valor;
};
