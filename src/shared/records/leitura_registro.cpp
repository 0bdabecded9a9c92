/*
 * Reads typed values out of a stored row and reports a mismatch by throwing an exception that
 * names table and column. texto(), inteiro() and inteiro64() call their optional twins and fail
 * when these give no value; the optional reads test for NULL first and for the type next. Errors
 * all leave through falhar(), whereas booleano() has no failing case. textoJson() writes the texts
 * that the two JSON reads accept.
 */
#include "records/leitura_registro.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>

#include <limits>

// motivo completes the sentence after the column name and brings no full stop, as in "a coluna
// numero_colunas está vazia." The row's id is kept apart and does not appear in the message.
RegistroInvalidoException::RegistroInvalidoException(const QString &tabela, const QString &coluna,
                                                     const QString &motivo, QString idRegistro)
    : AppException(QStringLiteral("Não foi possível ler o registro de %1: a coluna %2 %3.")
                       .arg(tabela, coluna, motivo))
    , m_tabela(tabela)
    , m_coluna(coluna)
    , m_idRegistro(std::move(idRegistro)) {}

namespace {

// Only the 64-bit type counts. A QVariant made from a plain int has type Int and is refused, so a
// row built by hand needs qint64 values.
bool isInteiro(const QVariant &valor) {
    return valor.typeId() == QMetaType::LongLong;
}

QString tipoLido(const QVariant &valor) {
    switch (valor.typeId()) {
    case QMetaType::LongLong:
        return QStringLiteral("um número inteiro");
    case QMetaType::Double:
        return QStringLiteral("um número real");
    case QMetaType::QString:
        return QStringLiteral("um texto");
    case QMetaType::QByteArray:
        return QStringLiteral("dados binários");
    default:
        return QStringLiteral("um valor de tipo desconhecido");
    }
}

} // namespace

// The id column is named after the table: id_impressora_config for impressora_config. An id that
// is not text is passed on as an empty one, so a damaged id does not hide the error being
// reported.
void LeitorRegistro::falhar(const QString &coluna, const QString &motivo) const {
    const QVariant id = m_row.value(QStringLiteral("id_") + m_tabela);
    throw RegistroInvalidoException(m_tabela, coluna, motivo,
                                    id.typeId() == QMetaType::QString ? id.toString() : QString());
}

void LeitorRegistro::falharValorDesconhecido(const QString &coluna, qint64 valor) const {
    falhar(coluna, QStringLiteral("tem o valor desconhecido %1").arg(valor));
}

QString LeitorRegistro::texto(const QString &coluna) const {
    const auto valor = textoOpcional(coluna);
    if (!valor) {
        falhar(coluna, QStringLiteral("está vazia"));
    }
    return *valor;
}

std::optional<QString> LeitorRegistro::textoOpcional(const QString &coluna) const {
    const QVariant valor = m_row.value(coluna);
    // An invalid QVariant stands for NULL. It has to be handled before the type test, which would
    // otherwise report it as a wrong type.
    if (!valor.isValid()) {
        return std::nullopt;
    }
    if (valor.typeId() != QMetaType::QString) {
        falhar(coluna, QStringLiteral("deveria ter um texto, mas tem %1").arg(tipoLido(valor)));
    }
    return valor.toString();
}

int LeitorRegistro::inteiro(const QString &coluna) const {
    const auto valor = inteiroOpcional(coluna);
    if (!valor) {
        falhar(coluna, QStringLiteral("está vazia"));
    }
    return *valor;
}

std::optional<int> LeitorRegistro::inteiroOpcional(const QString &coluna) const {
    const auto numero = inteiro64Opcional(coluna);
    if (!numero) {
        return std::nullopt;
    }
    // Compared as 64 bits before the cast: 3000000000 exceeds 2147483647 and is reported. Numbers
    // below the int range get the same message.
    if (*numero < std::numeric_limits<int>::min() || *numero > std::numeric_limits<int>::max()) {
        falhar(coluna, QStringLiteral("tem o número %1, grande demais").arg(*numero));
    }
    return static_cast<int>(*numero);
}

qint64 LeitorRegistro::inteiro64(const QString &coluna) const {
    const auto valor = inteiro64Opcional(coluna);
    if (!valor) {
        falhar(coluna, QStringLiteral("está vazia"));
    }
    return *valor;
}

std::optional<qint64> LeitorRegistro::inteiro64Opcional(const QString &coluna) const {
    const QVariant valor = m_row.value(coluna);
    if (!valor.isValid()) {
        return std::nullopt;
    }
    if (!isInteiro(valor)) {
        falhar(coluna,
               QStringLiteral("deveria ter um número inteiro, mas tem %1").arg(tipoLido(valor)));
    }
    return valor.toLongLong();
}

std::optional<int> LeitorRegistro::numeroEnumeracaoOpcional(const QString &coluna) const {
    const auto numero = inteiro64Opcional(coluna);
    if (!numero) {
        return std::nullopt;
    }
    if (*numero < std::numeric_limits<int>::min() || *numero > std::numeric_limits<int>::max()) {
        // A plain cast would keep the low 32 bits and could hit a real value: 4294967354 would
        // become 58, a known roll width. INT_MIN lets the look-up treat the number as unknown
        // instead.
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(*numero);
}

double LeitorRegistro::real(const QString &coluna) const {
    const QVariant valor = m_row.value(coluna);
    if (!valor.isValid()) {
        falhar(coluna, QStringLiteral("está vazia"));
    }
    if (valor.typeId() == QMetaType::Double) {
        return valor.toDouble();
    }
    // Whole numbers may be stored as INTEGER, so 12 is accepted and gives 12.0. Beyond 2^53 the
    // conversion may round.
    if (isInteiro(valor)) {
        return static_cast<double>(valor.toLongLong());
    }
    falhar(coluna, QStringLiteral("deveria ter um número, mas tem %1").arg(tipoLido(valor)));
}

bool LeitorRegistro::booleano(const QString &coluna) const {
    const QVariant valor = m_row.value(coluna);
    // The text "1", the real 1.0 and the integer 2 all read as false, without an error.
    return isInteiro(valor) && valor.toLongLong() == 1;
}

std::optional<QStringList> LeitorRegistro::listaTextosJson(const QString &coluna) const {
    const auto texto = textoOpcional(coluna);
    if (!texto) {
        return std::nullopt;
    }
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(texto->toUtf8(), &erro);
    // Valid JSON with an object at the top is refused too. The text [] passes and gives an empty
    // list, distinct from the nullopt that stands for NULL.
    if (erro.error != QJsonParseError::NoError || !documento.isArray()) {
        falhar(coluna, QStringLiteral("não tem uma lista JSON válida"));
    }
    QStringList lista;
    const QJsonArray array = documento.array();
    for (const QJsonValue &item : array) {
        // One item of another type rejects the whole list: ["a", 1] throws rather than returning
        // just "a".
        if (!item.isString()) {
            falhar(coluna, QStringLiteral("tem um item que não é texto"));
        }
        lista << item.toString();
    }
    return lista;
}

std::optional<QJsonObject> LeitorRegistro::objetoJson(const QString &coluna) const {
    const auto texto = textoOpcional(coluna);
    if (!texto) {
        return std::nullopt;
    }
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(texto->toUtf8(), &erro);
    // Mirrors the list read: a top-level array is refused, and {} gives an empty object rather
    // than nullopt.
    if (erro.error != QJsonParseError::NoError || !documento.isObject()) {
        falhar(coluna, QStringLiteral("não tem um objeto JSON válido"));
    }
    return documento.object();
}

// An empty list becomes [] and not NULL, so listaTextosJson() reads it back as an empty list.
QString textoJson(const QStringList &lista) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(lista)).toJson(QJsonDocument::Compact));
}

// An empty object likewise becomes {}. To store NULL, the caller has to leave this function out.
QString textoJson(const QJsonObject &objeto) {
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}
