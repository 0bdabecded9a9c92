#pragma once

#include <QList>
#include <QString>

#include <optional>

// Command compatibility mode of the receipt printer. The enumerator is the number stored in the
// printer settings (`configuracao`); `modo3` is 6 because 5 was never given to a mode.
// `values()` lists them in declaration order, the order of the settings drop-down.
class EnumPrinterMode {
public:
    enum Valor : int { desabilitado = 0, modo1 = 1, modo2 = 2, elgin = 3, pos = 4, modo3 = 6 };

    constexpr EnumPrinterMode(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    // The text of the drop-down, e.g. "Desabilitado (Padrão)".
    QString displayText() const;

    static const QList<EnumPrinterMode> &values();
    // First value in declaration order whose number is `value`, or none.
    static std::optional<EnumPrinterMode> getByValue(int value);
    // The value whose display text is exactly `descricao`, or none.
    static std::optional<EnumPrinterMode> getByDescription(const QString &descricao);

private:
    Valor m_valor;
};
