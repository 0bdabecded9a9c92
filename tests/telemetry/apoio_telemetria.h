#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryFile>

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

// Everything written to the console while it lives: Qt messages (through a message handler) and
// the process's standard error (redirected to a file), e.g. the detached-task guard's lines.
class CapturaConsole {
public:
    CapturaConsole();
    ~CapturaConsole();
    CapturaConsole(const CapturaConsole &) = delete;
    CapturaConsole &operator=(const CapturaConsole &) = delete;

    // What was written so far.
    QString texto();

private:
    void restaurar();

    QTemporaryFile m_arquivo;
    int m_stderrOriginal = -1;
};
