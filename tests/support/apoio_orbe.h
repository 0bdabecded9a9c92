#pragma once

#include "database/banco_local.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/banco_teste.h"
#include "support/erro_teste.h"
#include "support/servidor_http_teste.h"
#include "utils/app_exception.h"
#include "utils/deployment_settings.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>

namespace ApoioOrbe {

inline const QString kChaveApi =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Deployment settings of the cloud API pointing at `base` (the address ends in "/api").
inline void configurarNuvem(const QString &base, const QString &chave = kChaveApi) {
    qputenv("QUILORA_ORBE_CLOUD_URL", base.toUtf8());
    qputenv("QUILORA_ORBE_CLOUD_CHAVE", chave.toUtf8());
    DeploymentSettings::recarregar();
}

inline VinculacaoEntity vinculacao(const QString &cpfCnpj, bool servidorLocal = false,
                                   std::optional<QString> host = std::nullopt,
                                   std::optional<QString> porta = std::nullopt) {
    return VinculacaoEntity(BaseEntityFields::novo(), cpfCnpj, QStringLiteral("Restaurante Teste"),
                            std::move(host), std::move(porta), servidorLocal,
                            VinculacaoAplicativoEnum::orbe, std::nullopt,
                            QStringLiteral("vinc-123"), 7);
}

// Stores `entity` in the database of the data folder; returns the service over it.
inline std::shared_ptr<VinculacaoService> salvar(VinculacaoEntity entity) {
    auto service = std::make_shared<VinculacaoService>();
    service->saveOrUpdate(entity);
    return service;
}

// Soft-deletes the live pairing record, as the pairing screen does.
inline void apagarVinculacao(VinculacaoService &service) {
    auto registro = service.getFirst();
    if (registro) {
        registro->base().dataHoraDeletado = QDateTime::currentDateTime();
        service.deletar(*registro);
    }
}

// A loopback port where nothing listens.
inline quint16 portaFechada() {
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost)) {
        return 0;
    }
    const quint16 porta = servidor.serverPort();
    servidor.close();
    return porta;
}

inline QJsonObject json(const QByteArray &texto) {
    return QJsonDocument::fromJson(texto).object();
}

inline ServidorHttpTeste::Resposta resposta(int status, const QByteArray &corpo,
                                            const QByteArray &reason = "Status") {
    ServidorHttpTeste::Resposta r(status, reason, corpo);
    if (!corpo.isEmpty()) {
        r.comHeader("Content-Type", "application/json");
    }
    return r;
}

// The message of a caught error, without the "Exception: " prefix.
inline QString textoDoErro(const std::exception_ptr &erro) {
    return mensagemDoErro(erro);
}

} // namespace ApoioOrbe
