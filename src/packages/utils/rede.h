#pragma once

#include <QNetworkReply>

#include <chrono>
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

// The largest answer body taken from a server (1 MiB, as textoDoErro says).
inline constexpr qint64 tamanhoMaximoResposta = 1024 * 1024;
// The largest part of an answer body put into an error's text, and so into the error log.
inline constexpr qsizetype tamanhoMaximoTextoErro = 2048;

// Ends `reply` once `limite` passes before it finished, whatever it is waiting for (the
// connection, the upload or the answer): it is aborted, and from then on erroDe and textoDoErro
// read it as a time-out. Qt's own transfer time-out would read as a cancellation, and it starts
// again with every byte, so a server that trickles its answer would never reach it. An answer
// that announces or brings more than `tamanhoMaximo` bytes is aborted too (Qt keeps a body
// whole in memory until it is read), and then reads as too large.
void limitar(QNetworkReply &reply, std::chrono::milliseconds limite,
             qint64 tamanhoMaximo = tamanhoMaximoResposta);
// limitar ended the reply because its answer was too large.
bool grandeDemais(const QNetworkReply &reply);
// The reply's error; TimeoutError when limitar ended it on time, UnknownContentError on size.
QNetworkReply::NetworkError erroDe(const QNetworkReply &reply);
// The client's text of that error: Qt's own text for a socket time-out when limitar ended it on
// time, a Portuguese one on size.
QString textoDoErro(const QNetworkReply &reply);
// A text from a server's answer as an error carries it: at most tamanhoMaximoTextoErro
// characters.
QString textoCortado(const QString &texto);

} // namespace Rede
