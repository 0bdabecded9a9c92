#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

// Sets or unsets environment variables for one scope and puts the old values back after it;
// the deployment settings are reloaded on both ends.
class AmbienteTeste {
public:
    AmbienteTeste() = default;
    ~AmbienteTeste();
    AmbienteTeste(const AmbienteTeste &) = delete;
    AmbienteTeste &operator=(const AmbienteTeste &) = delete;

    void definir(const char *nome, const QByteArray &valor);
    void remover(const char *nome);

private:
    void lembrar(const char *nome);
    QHash<QByteArray, std::optional<QByteArray>> m_anteriores;
};
