/*
 * Keeps JSON members in a vector so that they are written in the order they were first set. Both
 * forms of insertion look the key up by a linear scan, which keeps keys unique, and an entry holds
 * either a scalar or a shared, read-only nested map. Writing walks the entries recursively by hand
 * and leaves only the scalar pieces to QJsonDocument.
 */
#include "telemetry/mapa_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// QJsonDocument writes only arrays and objects; a one-element array gives the scalar's exact
// JSON text (escaping, number format) between the brackets.
QByteArray textoEscalar(const QJsonValue &valor) {
    const QByteArray array = QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact);
    // The number 5 is written as [5], three bytes, and mid(1, 1) keeps the 5.
    return array.mid(1, array.size() - 2);
}

} // namespace

MapaJson::Entrada *MapaJson::encontrar(const QString &chave) {
    for (auto &entrada : m_entradas) {
        if (entrada.chave == chave) {
            return &entrada;
        }
    }
    return nullptr;
}

MapaJson &MapaJson::inserir(const QString &chave, const QJsonValue &valor) {
    // The pointer is used at once because a later push_back may move the entries.
    if (Entrada *existente = encontrar(chave)) {
        existente->escalar = valor;
        // The writers test objeto first, so a nested map left here would hide the new scalar.
        existente->objeto.reset();
    } else {
        m_entradas.push_back(Entrada{chave, valor, nullptr});
    }
    return *this;
}

MapaJson &MapaJson::inserir(const QString &chave, const MapaJson &objeto) {
    // Copied before any entry is touched, so inserting a map into itself nests its previous
    // content instead of forming a cycle.
    auto copia = std::make_shared<const MapaJson>(objeto);
    if (Entrada *existente = encontrar(chave)) {
        existente->escalar = QJsonValue();
        existente->objeto = std::move(copia);
    } else {
        m_entradas.push_back(Entrada{chave, QJsonValue(), std::move(copia)});
    }
    return *this;
}

MapaJson &MapaJson::inserirTodos(const MapaJson &outro) {
    // A copy first: `outro` may be this object.
    const std::vector<Entrada> entradas = outro.m_entradas;
    for (const auto &entrada : entradas) {
        if (entrada.objeto) {
            inserir(entrada.chave, *entrada.objeto);
        } else {
            inserir(entrada.chave, entrada.escalar);
        }
    }
    return *this;
}

bool MapaJson::contem(const QString &chave) const {
    for (const auto &entrada : m_entradas) {
        if (entrada.chave == chave) {
            return true;
        }
    }
    return false;
}

QStringList MapaJson::chaves() const {
    QStringList resultado;
    resultado.reserve(tamanho());
    for (const auto &entrada : m_entradas) {
        resultado << entrada.chave;
    }
    return resultado;
}

void MapaJson::escrever(QByteArray &saida) const {
    saida += '{';
    bool primeira = true;
    for (const auto &entrada : m_entradas) {
        if (!primeira) {
            saida += ',';
        }
        primeira = false;
        // Keys take the same path as scalar values so that quotes and control characters in them
        // are escaped.
        saida += textoEscalar(QJsonValue(entrada.chave));
        saida += ':';
        if (entrada.objeto) {
            entrada.objeto->escrever(saida);
        } else {
            saida += textoEscalar(entrada.escalar);
        }
    }
    saida += '}';
}

QByteArray MapaJson::toJson() const {
    QByteArray saida;
    escrever(saida);
    return saida;
}

QJsonObject MapaJson::toJsonObject() const {
    QJsonObject objeto;
    for (const auto &entrada : m_entradas) {
        objeto.insert(entrada.chave, entrada.objeto ? QJsonValue(entrada.objeto->toJsonObject())
                                                    : entrada.escalar);
    }
    return objeto;
}
