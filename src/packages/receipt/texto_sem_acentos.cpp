#include "receipt/texto_sem_acentos.h"

#include <QHash>

namespace {

// Latin-1 letters with diacritics plus the few other Latin letters that show up in
// Portuguese names, each to its ASCII base letter(s).
const QHash<char16_t, QString> &tabelaDeAcentos() {
    static const QHash<char16_t, QString> tabela = [] {
        QHash<char16_t, QString> t;
        const QString de =
            QStringLiteral("ÀÁÂÃÄÅàáâãäåÇçÈÉÊËèéêëÌÍÎÏìíîïÑñÒÓÔÕÖØòóôõöøÙÚÛÜùúûüÝýÿŸÐð");
        const QString para =
            QStringLiteral("AAAAAAaaaaaaCcEEEEeeeeIIIIiiiiNnOOOOOOooooooUUUUuuuuYyyYDd");
        for (qsizetype i = 0; i < de.size(); ++i) {
            t.insert(de.at(i).unicode(), QString(para.at(i)));
        }
        t.insert(u'Æ', QStringLiteral("AE"));
        t.insert(u'æ', QStringLiteral("ae"));
        t.insert(u'Œ', QStringLiteral("OE"));
        t.insert(u'œ', QStringLiteral("oe"));
        t.insert(u'ß', QStringLiteral("ss"));
        // The pt_BR currency format puts U+00A0 after "R$"; its UTF-8 bytes print as two
        // wrong characters.
        t.insert(u'\u00a0', QStringLiteral(" "));
        return t;
    }();
    return tabela;
}

bool marcaCombinante(char16_t c) {
    return c >= 0x0300 && c <= 0x036f;
}

} // namespace

QString textoSemAcentos(const QString &texto) {
    const auto &tabela = tabelaDeAcentos();
    QString resultado;
    resultado.reserve(texto.size());
    for (const QChar c : texto) {
        if (marcaCombinante(c.unicode())) {
            // A decomposed accent ("c" + U+0327): the base letter is already there.
            continue;
        }
        const auto it = tabela.constFind(c.unicode());
        if (it != tabela.constEnd()) {
            resultado += *it;
        } else {
            resultado += c;
        }
    }
    return resultado;
}
