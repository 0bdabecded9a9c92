#pragma once

#include <QObject>
#include <QString>

// Whether the management back-end answered, as each request of the local database, the cloud or
// the test store ends: an answer (any answer, a refusal included) or none (refused connection,
// silence, a time limit). The station's status follows it; nothing else depends on it. Callable
// from any thread: the signals reach their receivers through the event loop.
class RespostasServidor : public QObject {
    Q_OBJECT

public:
    static RespostasServidor &instancia();

    static void respondeu();
    static void semResposta(const QString &motivo);

Q_SIGNALS:
    void houveResposta();
    void faltouResposta(const QString &motivo);
};
