#include "telemetry/api.h"

#include "utils/deployment_settings.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace {

// One manager for the whole process, owned by the application object (a manager local to the
// coroutine is freed too early by QCoro 0.8).
QNetworkAccessManager *gerenciador() {
    static QPointer<QNetworkAccessManager> instancia;
    if (!instancia) {
        instancia = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return instancia;
}

struct DeleteLater {
    void operator()(QObject *objeto) const { objeto->deleteLater(); }
};

} // namespace

QCoro::Task<RespostaApi> Api::post(MapaJson corpo) {
    using Chave = DeploymentSettings::Chave;
    const DeploymentSettings &settings = DeploymentSettings::instance();
    const QString base = settings.obter(Chave::AnalyticsUrl);
    const QByteArray chave = settings.obter(Chave::AnalyticsChave).toUtf8();

    QNetworkRequest request{QUrl(base + caminhoInserir())};
    request.setRawHeader("accept", "*");
    request.setRawHeader("Chave", chave);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(gerenciador()->post(request, corpo.toJson()));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // The client's text names the failure and the address, never the request headers.
        throw ApiException(QStringLiteral("Não foi possível enviar o evento de uso: ") +
                           reply->errorString());
    }
    co_return RespostaApi{status.toInt(), reply->readAll()};
}
