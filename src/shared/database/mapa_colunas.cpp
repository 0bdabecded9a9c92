/*
 * Keeps the columns as a plain list of pairs and finds a name by walking it from the start, which
 * preserves insertion order and compares names with case.
 */
#include "database/mapa_colunas.h"

MapaColunas::MapaColunas(std::initializer_list<Entrada> entradas) {
    for (const auto &[coluna, valor] : entradas) {
        insert(coluna, valor);
    }
}

void MapaColunas::insert(const QString &coluna, const QVariant &valor) {
    const qsizetype i = indice(coluna);
    // A repeated name keeps its first position and takes the later value: a=1, b=2, a=3 gives a=3,
    // b=2. A query returning two columns of one name therefore yields one entry.
    if (i >= 0) {
        m_entradas[i].second = valor;
    } else {
        m_entradas.append({coluna, valor});
    }
}

QVariant MapaColunas::value(const QString &coluna) const {
    const qsizetype i = indice(coluna);
    return i >= 0 ? m_entradas.at(i).second : QVariant();
}

QStringList MapaColunas::colunas() const {
    QStringList nomes;
    nomes.reserve(m_entradas.size());
    for (const auto &entrada : m_entradas) {
        nomes << entrada.first;
    }
    return nomes;
}

QVariantList MapaColunas::valores() const {
    QVariantList lista;
    lista.reserve(m_entradas.size());
    for (const auto &entrada : m_entradas) {
        lista << entrada.second;
    }
    return lista;
}

qsizetype MapaColunas::indice(const QString &coluna) const {
    for (qsizetype i = 0; i < m_entradas.size(); ++i) {
        if (m_entradas.at(i).first == coluna) {
            return i;
        }
    }
    return -1;
}
