#pragma once

#include <utility>

// Assigns `valor` to an observable field; true when it changed, so the caller notifies. Equal
// values notify nobody, as with any observable.
template <typename T, typename V> bool atribuirObservavel(T &campo, V &&valor) {
    if (campo == valor) {
        return false;
    }
    campo = std::forward<V>(valor);
    return true;
}
