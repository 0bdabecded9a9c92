#include "telemetry/api.h"

#include "utils/deployment_settings.h"
#include "utils/limites_tempo.h"
#include "utils/rede.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

QCoro::Task<RespostaApi> Api::post(MapaJson corpo) {
    using Chave = DeploymentSettings::Chave;
    const DeploymentSettings &settings = DeploymentSettings::instance();
    const QString base = settings.obter(Chave::AnalyticsUrl);
    const QByteArray chave = settings.obter(Chave::AnalyticsChave).toUtf8();

    QNetworkRequest request{QUrl(base + caminhoInserir())};
    request.setRawHeader("accept", "*");
    request.setRawHeader("Chave", chave);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    Rede::Resposta reply(Rede::gerenciador()->post(request, corpo.toJson()));
    // Like every other request: a silent service must not keep the reply (and its event) alive.
    Rede::limitar(*reply, LimitesTempo::requisicaoHttp);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || Rede::grandeDemais(*reply)) {
        // The client's text names the failure and the address, never the request headers.
        throw ApiException(QStringLiteral("Não foi possível enviar o evento de uso: ") +
                           Rede::textoDoErro(*reply));
    }
    co_return RespostaApi{status.toInt(), reply->readAll()};
}
