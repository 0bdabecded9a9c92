#pragma once

#include <QNetworkReply>

#include <memory>

class QNetworkAccessManager;

// The HTTP plumbing every client of the program shares.
namespace Rede {

// One manager for the whole process, owned by the application object: replies may outlive
// whoever started them, and QCoro 0.8 must never await a manager local to the coroutine.
QNetworkAccessManager *gerenciador();

struct DeleteLater {
    void operator()(QObject *objeto) const { objeto->deleteLater(); }
};

// A reply released on the event loop once its owner is done with it.
using Resposta = std::unique_ptr<QNetworkReply, DeleteLater>;

// The kinds of failure a reply's error falls into, as the messages shown to the user tell them
// apart. Each client decides what a time-out shows.
enum class Falha {
    nenhuma,
    // No answer in time, from the server or from a proxy.
    tempoEsgotado,
    // The server (or proxy) could not be reached, or the connection broke off or went away.
    conexao,
    // Anything else: TLS, protocol, cancellation, content or an HTTP error status.
    outra,
};

Falha classificarFalha(QNetworkReply::NetworkError erro);

} // namespace Rede
