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

} // namespace Rede
