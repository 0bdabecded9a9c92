#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

// The usual row of an enumeration's table: the enumerator (its number is the stored one), its
// text and, for some, a descrição. Texts are u"" literals, so a table is a constant.
template <typename Valor> struct LinhaEnum {
    Valor valor;
    QStringView texto;
    QStringView descricao = {};
};

// Every enumeration is written one way: a struct with its enumerators and its one table, and
// the class of its values over it.
//
//     struct TabelaEnumCor {
//         enum Valor : int { azul = 3, verde = 1 };
//         static constexpr LinhaEnum<Valor> linhas[]{{azul, u"Azul"}, {verde, u"Verde"}};
//     };
//     class EnumCor : public Enumeracao<EnumCor, TabelaEnumCor> {
//     public:
//         using Enumeracao::Enumeracao;
//     };
//
// The enumerator is the number stored and spoken; the table, one row per value in declaration
// order (what `values()` lists and `index()` counts), holds every text. A row is any struct with
// `valor` and `texto`, so an enumeration with more columns declares its own row type, and a class
// with more behaviour adds its members. The values convert to their enumerator, so switch, ==
// and int work on them as on it; `EnumCor::azul` and `EnumCor::Valor` are the table's.
template <typename E, typename Tabela> class Enumeracao : public Tabela {
public:
    using Valor = typename Tabela::Valor;

    constexpr Enumeracao(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const { return linha().texto.toString(); }

    // Position in declaration order, or -1.
    constexpr int index() const {
        int posicao = 0;
        for (const auto &linha : Tabela::linhas) {
            if (linha.valor == m_valor) {
                return posicao;
            }
            ++posicao;
        }
        return -1;
    }

    // The row of this value. A number cast in from outside the table gets an empty row, so its
    // texts are empty.
    const auto &linha() const {
        const int posicao = index();
        if (posicao < 0) {
            static const std::remove_cvref_t<decltype(Tabela::linhas[0])> vazia{};
            return vazia;
        }
        return Tabela::linhas[posicao];
    }

    static const QList<E> &values() {
        static const QList<E> valores = [] {
            QList<E> lista;
            for (const auto &linha : Tabela::linhas) {
                lista.append(E(linha.valor));
            }
            return lista;
        }();
        return valores;
    }

    // The first value in declaration order whose row passes `teste`, or none.
    template <typename Teste> static constexpr std::optional<E> primeiro(Teste teste) {
        for (const auto &linha : Tabela::linhas) {
            if (teste(linha)) {
                return E(linha.valor);
            }
        }
        return std::nullopt;
    }

    // The value whose number is `value`, or none: a number no value carries is rejected.
    static constexpr std::optional<E> getByValue(int value) {
        return primeiro([value](const auto &linha) { return linha.valor == value; });
    }

    // The value whose text is exactly `texto`, or none.
    static std::optional<E> getByText(QStringView texto) {
        return primeiro([texto](const auto &linha) { return linha.texto == texto; });
    }

private:
    Valor m_valor;
};
