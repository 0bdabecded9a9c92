/*
 * Turns ticket text into the bytes of one printer page. `comandoSelecao` gives the command that
 * switches the printer to the page and `codificar` encodes against it, so both must come from the
 * same value. The lookup maps are derived from `metadeAlta` and shared by later calls.
 */
#include "receipt/enum_acentuacao.h"

#include "receipt/texto_sem_acentos.h"

#include <QHash>

namespace {

// Character -> byte of the page, built once per page.
const QHash<char16_t, char> &bytesDaPagina(EnumAcentuacao acentuacao) {
    static const auto mapas = [] {
        QHash<int, QHash<char16_t, char>> todos;
        for (const EnumAcentuacao &valor : EnumAcentuacao::values()) {
            QHash<char16_t, char> &mapa = todos[valor.value()];
            const QStringView alta = valor.linha().metadeAlta;
            for (qsizetype i = 0; i < alta.size(); ++i) {
                if (alta[i] != QChar(0xFFFD)) {
                    // The index is the offset from 0x80: in PC860 "Ç" is at 0 and becomes byte
                    // 0x80.
                    mapa.insert(alta[i].unicode(), static_cast<char>(0x80 + i));
                }
            }
        }
        return todos;
    }();
    // The loop gave each value an entry, even an empty one for "Sem acentos", so the unchecked
    // `find` hits.
    return mapas.find(acentuacao.value()).value();
}

} // namespace

QByteArray EnumAcentuacao::comandoSelecao() const {
    const int numero = linha().numeroPagina;
    if (numero < 0) {
        return {};
    }
    // The number goes as a raw byte, not a digit: PC860 gives 1B 74 03.
    return QByteArray("\x1b\x74", 2) + char(numero);
}

QByteArray EnumAcentuacao::codificar(const QString &texto) const {
    if (*this == semAcentos) {
        return textoSemAcentos(texto).toUtf8();
    }
    const QHash<char16_t, char> &pagina = bytesDaPagina(*this);
    // "C" + U+0327 and "Ç" are the same letter; the page has only the composed one. The
    // non-breaking space of the currency format is a plain one on paper.
    QString composto = texto.normalized(QString::NormalizationForm_C);
    // Must precede the lookup, as the pages have their own byte for U+00A0.
    composto.replace(QChar(0x00A0), QLatin1Char(' '));
    QByteArray bytes;
    bytes.reserve(composto.size());
    for (const QChar c : composto) {
        if (c.unicode() < 0x80) {
            bytes += char(c.unicode());
            continue;
        }
        if (const auto it = pagina.constFind(c.unicode()); it != pagina.constEnd()) {
            bytes += *it;
            continue;
        }
        for (const QChar base : textoSemAcentos(QString(c))) {
            bytes += base.unicode() < 0x80 ? char(base.unicode()) : '?';
        }
    }
    return bytes;
}

std::optional<EnumAcentuacao> EnumAcentuacao::porNome(const QString &nome) {
    const QString procurado = nome.trimmed();
    return primeiro([&procurado](const Linha &linha) {
        return procurado.compare(linha.nome, Qt::CaseInsensitive) == 0 ||
               procurado.compare(linha.texto, Qt::CaseInsensitive) == 0;
    });
}
