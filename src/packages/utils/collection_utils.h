/*
 * Returns the first, last or first matching element of a container as an optional, with absence
 * standing for an empty container or no match. The element is copied into the optional, so the
 * result does not refer back into the container.
 */
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <type_traits>

// Element-or-absent helpers over any container with begin()/end() (QList, std::vector, ...).
namespace CollectionUtils {

// Strips reference and const from what dereferencing begin() gives, since std::optional cannot
// hold a reference.
template <typename Colecao>
using ElementoDe = std::remove_cvref_t<decltype(*std::begin(std::declval<const Colecao &>()))>;

template <typename Colecao> std::optional<ElementoDe<Colecao>> firstOrNull(const Colecao &colecao) {
    if (std::begin(colecao) == std::end(colecao)) {
        return std::nullopt;
    }
    return *std::begin(colecao);
}

template <typename Colecao> std::optional<ElementoDe<Colecao>> lastOrNull(const Colecao &colecao) {
    auto inicio = std::begin(colecao);
    auto fim = std::end(colecao);
    if (inicio == fim) {
        return std::nullopt;
    }
    std::optional<ElementoDe<Colecao>> ultimo;
    if constexpr (std::is_base_of_v<
                      std::bidirectional_iterator_tag,
                      typename std::iterator_traits<decltype(inicio)>::iterator_category>) {
        ultimo = *std::prev(fim);
    } else {
        // Iterators that cannot step back are walked to the end, each element replacing the one
        // before: for 3, 5, 8 the result is 8.
        for (; inicio != fim; ++inicio) {
            ultimo = *inicio;
        }
    }
    return ultimo;
}

// The first element that passes `teste`, or absent.
template <typename Colecao, typename Predicado>
std::optional<ElementoDe<Colecao>> findOrNull(const Colecao &colecao, Predicado teste) {
    const auto it = std::find_if(std::begin(colecao), std::end(colecao), teste);
    if (it == std::end(colecao)) {
        return std::nullopt;
    }
    return *it;
}

} // namespace CollectionUtils
