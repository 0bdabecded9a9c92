/*
 * Tries the platform's library names in order and stops at the first one the caller's resolver
 * accepts. If none is accepted, the loader error of the last name goes into the text given to
 * `falhar`.
 */
#include "backends/libcrypto.h"

#include <QStringList>

namespace LibCrypto {

void carregar(const std::function<bool(QLibrary &)> &resolverTodos,
              const std::function<void(const QString &motivo)> &falhar) {
#ifdef _WIN32
    const QStringList nomes{QStringLiteral("libcrypto-3-x64"), QStringLiteral("libcrypto-3")};
#else
    const QStringList nomes{QStringLiteral("libcrypto.so.3"), QStringLiteral("libcrypto")};
#endif
    QString motivo;
    for (const QString &nome : nomes) {
        // Destroying a `QLibrary` does not unload the library, so the resolved pointers outlive
        // this object.
        QLibrary biblioteca(nome);
        if (resolverTodos(biblioteca)) {
            return;
        }
        motivo = biblioteca.errorString();
    }
    falhar(QStringLiteral("Biblioteca de criptografia indisponível: %1").arg(motivo));
}

} // namespace LibCrypto
