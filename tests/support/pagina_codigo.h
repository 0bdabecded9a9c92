#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

// Ticket bytes read back with a standard codec (iconv) for the code page `pagina` ("CP860",
// "CP850", "CP1252"): what a printer set to that page prints.
inline QString decodificarPagina(const QByteArray &bytes, const char *pagina) {
    iconv_t conversor = iconv_open("UTF-8", pagina);
    if (conversor == reinterpret_cast<iconv_t>(-1)) {
        return QStringLiteral("<sem conversor %1>").arg(QLatin1String(pagina));
    }
    QByteArray entrada = bytes;
    QByteArray saida(bytes.size() * 4 + 4, '\0');
    char *de = entrada.data();
    size_t restantes = static_cast<size_t>(entrada.size());
    char *para = saida.data();
    size_t livres = static_cast<size_t>(saida.size());
    const size_t resultado = iconv(conversor, &de, &restantes, &para, &livres);
    iconv_close(conversor);
    if (resultado == static_cast<size_t>(-1)) {
        return QStringLiteral("<inválido>");
    }
    return QString::fromUtf8(saida.constData(), saida.size() - static_cast<qsizetype>(livres));
}
