#pragma once

#include "utils/enumeracao.h"

#include <QByteArray>

// How the ticket's text reaches the printer: folded to ASCII ("Sem acentos", the default, which
// every printer prints), or in one of the code pages ESC/POS printers carry, selected with
// ESC t n at the start of the ticket. Printers differ in which of these they print right, so
// the installer picks the one the test ticket shows correctly. The enumerator is the number
// stored in the printer settings.
struct TabelaEnumAcentuacao {
    enum Valor : int { semAcentos = 0, pc860 = 1, pc850 = 2, wpc1252 = 3 };

    struct Linha {
        Valor valor;
        QStringView texto;
        QStringView nome;
        // ESC t n; -1: none.
        int numeroPagina;
        // The characters of bytes 0x80 to 0xFF (U+FFFD where the page has none).
        QStringView metadeAlta;
    };
    static constexpr Linha linhas[]{
        {semAcentos, u"Sem acentos", u"sem", -1, {}},
        {pc860, u"PC860", u"pc860", 3,
         u"\u00c7\u00fc\u00e9\u00e2\u00e3\u00e0\u00c1\u00e7\u00ea\u00ca\u00e8\u00cd\u00d4\u00ec"
         u"\u00c3\u00c2\u00c9\u00c0\u00c8\u00f4\u00f5\u00f2\u00da\u00f9\u00cc\u00d5\u00dc\u00a2"
         u"\u00a3\u00d9\u20a7\u00d3\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u00d2"
         u"\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556"
         u"\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c"
         u"\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559"
         u"\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df"
         u"\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229"
         u"\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2"
         u"\u25a0\u00a0"},
        {pc850, u"PC850", u"pc850", 2,
         u"\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec"
         u"\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00f8"
         u"\u00a3\u00d8\u00d7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u00ae"
         u"\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u00c1\u00c2\u00c0"
         u"\u00a9\u2563\u2551\u2557\u255d\u00a2\u00a5\u2510\u2514\u2534\u252c\u251c\u2500\u253c"
         u"\u00e3\u00c3\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u00a4\u00f0\u00d0\u00ca\u00cb"
         u"\u00c8\u0131\u00cd\u00ce\u00cf\u2518\u250c\u2588\u2584\u00a6\u00cc\u2580\u00d3\u00df"
         u"\u00d4\u00d2\u00f5\u00d5\u00b5\u00fe\u00de\u00da\u00db\u00d9\u00fd\u00dd\u00af\u00b4"
         u"\u00ad\u00b1\u2017\u00be\u00b6\u00a7\u00f7\u00b8\u00b0\u00a8\u00b7\u00b9\u00b3\u00b2"
         u"\u25a0\u00a0"},
        {wpc1252, u"WPC1252", u"wpc1252", 16,
         u"\u20ac\ufffd\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\ufffd"
         u"\u017d\ufffd\ufffd\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a"
         u"\u0153\ufffd\u017e\u0178\u00a0\u00a1\u00a2\u00a3\u00a4\u00a5\u00a6\u00a7\u00a8\u00a9"
         u"\u00aa\u00ab\u00ac\u00ad\u00ae\u00af\u00b0\u00b1\u00b2\u00b3\u00b4\u00b5\u00b6\u00b7"
         u"\u00b8\u00b9\u00ba\u00bb\u00bc\u00bd\u00be\u00bf\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5"
         u"\u00c6\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf\u00d0\u00d1\u00d2\u00d3"
         u"\u00d4\u00d5\u00d6\u00d7\u00d8\u00d9\u00da\u00db\u00dc\u00dd\u00de\u00df\u00e0\u00e1"
         u"\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef"
         u"\u00f0\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f7\u00f8\u00f9\u00fa\u00fb\u00fc\u00fd"
         u"\u00fe\u00ff"},
    };
};

class EnumAcentuacao : public Enumeracao<EnumAcentuacao, TabelaEnumAcentuacao> {
public:
    using Enumeracao::Enumeracao;

    // The installer's tools' spelling: "sem", "pc860", "pc850", "wpc1252".
    QString nome() const { return linha().nome.toString(); }
    // ESC t n selecting the page (n: 3 for PC860, 2 for PC850, 16 for WPC1252); empty for
    // "Sem acentos", which leaves the printer's page alone.
    QByteArray comandoSelecao() const;
    // `texto` as bytes of the page. "Sem acentos": accents folded, as UTF-8 (the ASCII letters
    // every printer has). A page: each character in it as its byte; a character the page lacks
    // is folded to its base letter, and what still is not there becomes "?".
    QByteArray codificar(const QString &texto) const;

    // By `nome()` or display text, case-insensitive.
    static std::optional<EnumAcentuacao> porNome(const QString &nome);
};
