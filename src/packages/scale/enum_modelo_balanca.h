#pragma once

#include <QList>
#include <QString>

#include <optional>

// Scale model; chooses the request byte and the answer format. New models take numbers after
// the stored ones, so a stored number keeps its model.
class EnumModeloBalanca {
public:
    enum Valor : int { toledo = 0, upx = 1, elgin = 2, filizola = 3, urano = 4, uranoEot = 5 };

    // The request of a polled reading: ENQ, or EOT for the Urano models that answer only to it.
    static constexpr char enq = 0x05;
    static constexpr char eot = 0x04;

    constexpr EnumModeloBalanca(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    // The display text in lower case with blanks as hyphens ("urano-eot"): the name the
    // installer's tools take.
    QString nome() const;
    constexpr char bytePedido() const { return m_valor == uranoEot ? eot : enq; }
    // Urano lines (text with CR LF) rather than STX frames.
    constexpr bool linhasUrano() const { return m_valor == urano || m_valor == uranoEot; }

    static const QList<EnumModeloBalanca> &values();
    // First value in declaration order whose number is `value`, or none.
    static std::optional<EnumModeloBalanca> getByValue(int value);
    // The model whose `nome()` (or display text, case-insensitive) is `nome`, or none.
    static std::optional<EnumModeloBalanca> porNome(const QString &nome);

private:
    Valor m_valor;
};
