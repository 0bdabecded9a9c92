#pragma once

#include <QList>
#include <QString>

#include <optional>

// How comanda numbers come about; the enumerator is the number stored in `comandas_config.tipo`.
class EnumTipoComanda {
public:
    enum Valor : int { comandaReutilizavel = 0, comandaImpressa = 1 };

    constexpr EnumTipoComanda(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    QString descricao() const;

    static const QList<EnumTipoComanda> &values();
    // First value whose number is `value`, or none.
    static std::optional<EnumTipoComanda> getByValue(int value);

private:
    Valor m_valor;
};
