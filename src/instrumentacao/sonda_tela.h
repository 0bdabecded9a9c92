#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QWidget;
class Router;

// Read-only view of the screen for tests that drive the real executable with X input events:
// on a local socket, each request line "estado" gets one line of JSON with the visible
// top-level windows' widget tree (class, objectName, texts, global geometry, visible, enabled,
// the string and number properties a page declares for what it paints itself, the rows a list or
// drop-down shows with their places) and the router's current path. It never acts on the
// application. Started only when QUILORA_SONDA names the socket; otherwise nothing of it exists.
class SondaTela : public QObject {
    Q_OBJECT

public:
    static constexpr const char *variavelAmbiente = "QUILORA_SONDA";

    // The probe named by the environment, listening; null when the variable is absent or empty
    // (a socket that cannot be made is reported on the console and the program goes on).
    static SondaTela *iniciarSeSolicitada(Router *router, QObject *parent);

    SondaTela(Router *router, QObject *parent = nullptr);
    bool escutar(const QString &caminho);
    QString erro() const;

    // The snapshot one request answers.
    QJsonObject estado() const;

private:
    void atender(QLocalSocket *socket);

    QLocalServer *m_servidor;
    QPointer<Router> m_router;
};
