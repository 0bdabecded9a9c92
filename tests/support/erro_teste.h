#pragma once

#include <exception>

// Whether a caught error is of type E (or derived from it).
template <typename E> bool ehDoTipo(const std::exception_ptr &erro) {
    if (!erro) {
        return false;
    }
    try {
        std::rethrow_exception(erro);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}
