#pragma once

#include "database/mapa_colunas.h"
#include "utils/app_exception.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// A stored row that cannot become a record: a required column is NULL, holds a value of the
// wrong type, an unknown number of an enumeration without fallback, or broken JSON.
class RegistroInvalidoException : public AppException {
public:
    RegistroInvalidoException(const QString &tabela, const QString &coluna, const QString &motivo,
                              QString idRegistro = {});

    const QString &tabela() const { return m_tabela; }
    const QString &coluna() const { return m_coluna; }
    // The id of the unreadable row, when it has one: a record saved with it replaces the row.
    const QString &idRegistro() const { return m_idRegistro; }

private:
    QString m_tabela;
    QString m_coluna;
    QString m_idRegistro;
};

// Reads the columns of one row of `tabela`, failing with RegistroInvalidoException. Integers
// must be SQLite INTEGER values, reals INTEGER or REAL, texts TEXT: nothing is coerced, so a
// damaged row is reported instead of being read as zero or an empty text.
class LeitorRegistro {
public:
    LeitorRegistro(const MapaColunas &row, QString tabela)
        : m_row(row)
        , m_tabela(std::move(tabela)) {}

    QString texto(const QString &coluna) const;
    std::optional<QString> textoOpcional(const QString &coluna) const;
    int inteiro(const QString &coluna) const;
    std::optional<int> inteiroOpcional(const QString &coluna) const;
    qint64 inteiro64(const QString &coluna) const;
    std::optional<qint64> inteiro64Opcional(const QString &coluna) const;
    // An enumeration number with fallback: NULL gives none; numbers no value carries are left
    // to the look-up (beyond int they can only be unlisted, so they give INT_MIN).
    std::optional<int> numeroEnumeracaoOpcional(const QString &coluna) const;
    double real(const QString &coluna) const;
    // True exactly when the column holds the integer 1; NULL and anything else is false.
    bool booleano(const QString &coluna) const;
    // NULL reads as none; otherwise the text must be a JSON array of texts / a JSON object.
    std::optional<QStringList> listaTextosJson(const QString &coluna) const;
    std::optional<QJsonObject> objetoJson(const QString &coluna) const;

    // An enumeration number without a value where one is required.
    [[noreturn]] void falharValorDesconhecido(const QString &coluna, qint64 valor) const;
    [[noreturn]] void falhar(const QString &coluna, const QString &motivo) const;

    const QString &tabela() const { return m_tabela; }

private:
    const MapaColunas &m_row;
    QString m_tabela;
};

// Values written for the JSON columns: compact JSON text.
QString textoJson(const QStringList &lista);
QString textoJson(const QJsonObject &objeto);
