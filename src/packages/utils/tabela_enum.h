#pragma once

#include <QList>
#include <QStringView>

#include <initializer_list>
#include <optional>

// The usual row of an enumeration: the enumerator (its number is the stored one), the display
// text and, for some, a descrição. Texts are u"" literals, so the rows copy no strings.
template <typename Valor> struct LinhaEnum {
    Valor valor;
    QStringView texto;
    QStringView descricao = {};
};

// The rows of an enumeration class `E`, one per value in declaration order: that order is what
// `values()` lists and what `index()` counts. A row is any struct with the enumerator as `valor`;
// an enumeration with other columns passes its own row type.
template <typename E, typename Linha = LinhaEnum<typename E::Valor>> class TabelaEnum {
public:
    TabelaEnum(std::initializer_list<Linha> linhas)
        : m_linhas(linhas) {
        for (const Linha &linha : m_linhas) {
            m_valores.append(E(linha.valor));
        }
    }

    const QList<E> &valores() const { return m_valores; }

    // The row of `valor`. A number cast in from outside the table gets an empty row, so its texts
    // are empty, as the hand-written switches gave.
    const Linha &linha(E valor) const {
        for (const Linha &linha : m_linhas) {
            if (linha.valor == valor) {
                return linha;
            }
        }
        static const Linha vazia{};
        return vazia;
    }

    // Position in declaration order, or -1.
    int posicao(E valor) const { return static_cast<int>(m_valores.indexOf(valor)); }

    // The first value in declaration order whose row passes `teste`, or none.
    template <typename Teste> std::optional<E> primeiro(Teste teste) const {
        for (const Linha &linha : m_linhas) {
            if (teste(linha)) {
                return E(linha.valor);
            }
        }
        return std::nullopt;
    }

    // The first value in declaration order whose number is `numero`, or none.
    std::optional<E> porNumero(int numero) const {
        return primeiro([numero](const Linha &linha) { return linha.valor == numero; });
    }

    // The first value whose display text is exactly `texto`, or none.
    std::optional<E> porTexto(QStringView texto) const {
        return primeiro([texto](const Linha &linha) { return linha.texto == texto; });
    }

private:
    QList<Linha> m_linhas;
    QList<E> m_valores;
};
