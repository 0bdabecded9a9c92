#pragma once

#include <QLibrary>
#include <QString>

#include <functional>

// libcrypto, opened at first use: a station that never encrypts the cloud password nor keeps a
// password hash does not map OpenSSL.
namespace LibCrypto {

// Offers each library name to `resolverTodos` until one has every function it needs (it
// resolves them and says so); when none has them, calls `falhar` with the loader's reason,
// which must throw.
void carregar(const std::function<bool(QLibrary &)> &resolverTodos,
              const std::function<void(const QString &motivo)> &falhar);

// Resolves `simbolo` into `funcao` (a function pointer); false when the library lacks it.
template <typename F> bool resolver(QLibrary &biblioteca, F &funcao, const char *simbolo) {
    funcao = reinterpret_cast<F>(biblioteca.resolve(simbolo));
    return funcao != nullptr;
}

} // namespace LibCrypto
