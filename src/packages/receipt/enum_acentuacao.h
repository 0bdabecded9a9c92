#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// How the ticket's text reaches the printer: folded to ASCII ("Sem acentos", the default, which
// every printer prints), or in one of the code pages ESC/POS printers carry, selected with
// ESC t n at the start of the ticket. Printers differ in which of these they print right, so
// the installer picks the one the test ticket shows correctly. The enumerator is the number
// stored in the printer settings.
class EnumAcentuacao {
public:
    enum Valor : int { semAcentos = 0, pc860 = 1, pc850 = 2, wpc1252 = 3 };

    constexpr EnumAcentuacao(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    // "Sem acentos", "PC860", "PC850", "WPC1252".
    QString displayText() const;
    // The installer's tools' spelling: "sem", "pc860", "pc850", "wpc1252".
    QString nome() const;
    // ESC t n selecting the page (n: 3 for PC860, 2 for PC850, 16 for WPC1252); empty for
    // "Sem acentos", which leaves the printer's page alone.
    QByteArray comandoSelecao() const;
    // `texto` as bytes of the page. "Sem acentos": accents folded, as UTF-8 (the ASCII letters
    // every printer has). A page: each character in it as its byte; a character the page lacks
    // is folded to its base letter, and what still is not there becomes "?".
    QByteArray codificar(const QString &texto) const;

    static const QList<EnumAcentuacao> &values();
    static std::optional<EnumAcentuacao> getByValue(int value);
    // By `nome()` or display text, case-insensitive.
    static std::optional<EnumAcentuacao> porNome(const QString &nome);

private:
    Valor m_valor;
};
