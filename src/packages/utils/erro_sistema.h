#pragma once

#include "utils/app_exception.h"

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

#include <functional>

// A failure of the operating system, Qt, libpq, OpenSSL or SQLite, told in the station's words:
// `message()` is the Portuguese text a person reads and acts on, chosen by the failure's meaning;
// `detalheTecnico()` the original text (errno, Qt's error code, the library's message), which
// goes to the error log beside it and never to a screen.
class FalhaSistemaException : public AppException {
public:
    FalhaSistemaException(QString mensagem, QString detalheTecnico);

    const QString &detalheTecnico() const { return m_detalheTecnico; }

private:
    QString m_detalheTecnico;
};

namespace ErroSistema {

// Where a failure's technical text is written when the failure is made (start-up points it at
// the error log). None: nowhere.
using Registro = std::function<void(const QString &mensagem, const QString &detalheTecnico)>;
void definirRegistro(Registro registro);
// Writes through the registro (FalhaSistemaException does it itself).
void registrar(const QString &mensagem, const QString &detalheTecnico);

// What went wrong talking to `alvo` ("o servidor", "a impressora", "o serviço de vinculação").
QString rede(QNetworkReply::NetworkError erro, const QString &alvo);
QString socket(QAbstractSocket::SocketError erro, const QString &alvo);
// What an errno means for `dispositivo` ("a porta serial da balança", "a impressora USB",
// "o banco de dados de configurações").
QString sistema(int codigoErrno, const QString &dispositivo);

// The failure itself, with its technical text (Qt's or the system's own, and its code).
FalhaSistemaException falhaRede(QNetworkReply::NetworkError erro, const QString &alvo,
                                const QString &textoOriginal);
FalhaSistemaException falhaSocket(QAbstractSocket::SocketError erro, const QString &alvo,
                                  const QString &textoOriginal);
FalhaSistemaException falhaSistema(int codigoErrno, const QString &dispositivo);

} // namespace ErroSistema
