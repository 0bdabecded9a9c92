#pragma once

#include <QObject>

class QLocalServer;
class QLocalSocket;

// A keyboard-emulating card reader for the benchmarks, on a local socket (QUILORA_BENCH_TECLADO
// naming it): each request line "digitar <texto>" types the text's characters and Enter, as key
// presses posted where a reader's go (the focused widget, else the active window), and is
// answered "ok" once they are posted. Started only when the variable names the socket;
// otherwise nothing of it exists.
class TecladoLocal : public QObject {
    Q_OBJECT

public:
    static constexpr const char *variavelAmbiente = "QUILORA_BENCH_TECLADO";

    // The keyboard named by the environment, listening; null when the variable is absent or
    // empty (a socket that cannot be made is reported on the console and the program goes on).
    static TecladoLocal *iniciarSeSolicitado(QObject *parent);

    explicit TecladoLocal(QObject *parent = nullptr);
    bool escutar(const QString &caminho);
    QString erro() const;

    // Posts `texto`'s key presses and Enter's; false when no widget takes the keyboard.
    static bool digitar(const QString &texto);

private:
    void atender(QLocalSocket *socket);

    QLocalServer *m_servidor;
};
