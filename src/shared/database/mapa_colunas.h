#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

// Column name -> value, in insertion order. Rows read from SQLite and the values written to it
// both use it, so the column order of a generated INSERT or UPDATE is always the order in which
// the entries were added. An invalid QVariant stands for SQL NULL.
class MapaColunas {
public:
    using Entrada = std::pair<QString, QVariant>;

    MapaColunas() = default;
    MapaColunas(std::initializer_list<Entrada> entradas);

    // Adds the column at the end, or replaces its value in place when it is already there.
    void insert(const QString &coluna, const QVariant &valor);
    bool contains(const QString &coluna) const { return indice(coluna) >= 0; }
    // The value of the column, or an invalid QVariant when the column is absent.
    QVariant value(const QString &coluna) const;
    QVariant operator[](const QString &coluna) const { return value(coluna); }

    QStringList colunas() const;
    QVariantList valores() const;
    qsizetype size() const { return m_entradas.size(); }
    bool isEmpty() const { return m_entradas.isEmpty(); }

    const QList<Entrada> &entradas() const { return m_entradas; }
    QList<Entrada>::const_iterator begin() const { return m_entradas.cbegin(); }
    QList<Entrada>::const_iterator end() const { return m_entradas.cend(); }

    bool operator==(const MapaColunas &outro) const { return m_entradas == outro.m_entradas; }

private:
    qsizetype indice(const QString &coluna) const;

    QList<Entrada> m_entradas;
};
