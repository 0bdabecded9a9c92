#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A JSON object that keeps its keys in insertion order. The analytics service receives the keys
// in a fixed order, and QJsonObject sorts them, so the events are built and written with this.
class MapaJson {
public:
    MapaJson() = default;

    // Sets `chave`; a key already present keeps its place and takes the new value.
    MapaJson &inserir(const QString &chave, const QJsonValue &valor);
    MapaJson &inserir(const QString &chave, const MapaJson &objeto);
    // Sets every entry of `outro`, in its order (same rule for keys already present).
    MapaJson &inserirTodos(const MapaJson &outro);

    bool contem(const QString &chave) const;
    QStringList chaves() const;
    qsizetype tamanho() const { return static_cast<qsizetype>(m_entradas.size()); }
    bool vazio() const { return m_entradas.empty(); }

    // Compact JSON text with the keys in order.
    QByteArray toJson() const;
    // The same content as a QJsonObject (keys sorted), for reading values.
    QJsonObject toJsonObject() const;

private:
    struct Entrada {
        QString chave;
        QJsonValue escalar;
        // Set when the value is a nested ordered object (then `escalar` is unused).
        std::shared_ptr<const MapaJson> objeto;
    };

    Entrada *encontrar(const QString &chave);
    void escrever(QByteArray &saida) const;

    std::vector<Entrada> m_entradas;
};
