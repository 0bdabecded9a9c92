#pragma once

#include "entity/base_entity_fields.h"
#include "entity/i_base_entity.h"
#include "pairing/vinculacao.h"
#include "records/vinculacao/vinculacao_aplicativo_enum.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The pairing of this device with an establishment. There is no novo(): a pairing record is
// built from what the pairing service returns. A default-constructed one is an empty
// placeholder (empty texts, trama, not a local server, id 0).
class VinculacaoEntity : public IBaseEntity {
public:
    VinculacaoEntity() = default;
    VinculacaoEntity(BaseEntityFields base, QString cpfCnpj, QString nomeEmpresa,
                     std::optional<QString> host, std::optional<QString> porta, bool servidorLocal,
                     VinculacaoAplicativoEnum aplicativo, std::optional<QJsonObject> detalhes,
                     QString idVinculacaoAplicativo, qint64 idCliente);

    // The record of the pairing data (new id, no timestamps). `servidorLocal` is true for the
    // local management system, otherwise exactly when "Detalhes" has "ServidorLocal": true.
    // Pairing data of an application without a back-end here throws
    // AplicativoSemIntegracaoException, so it is never stored.
    static VinculacaoEntity fromDadosAplicativo(const DadosAplicativo &dados);

    BaseEntityFields &base() override { return m_base; }
    const BaseEntityFields &base() const override { return m_base; }

    QString cpfCnpj;
    QString nomeEmpresa;
    std::optional<QString> host;
    std::optional<QString> porta;
    // The back-end is the local management system's database server.
    bool servidorLocal = false;
    VinculacaoAplicativoEnum aplicativo = VinculacaoAplicativoEnum::trama;
    // Free-form details received when pairing.
    std::optional<QJsonObject> detalhes;
    QString idVinculacaoAplicativo;
    qint64 idCliente = 0;

    bool operator==(const VinculacaoEntity &outro) const;

private:
    BaseEntityFields m_base;
};

// Pairing data naming an application this device cannot work with.
class AplicativoSemIntegracaoException : public AppException {
public:
    explicit AplicativoSemIntegracaoException(const AplicativoEnum &aplicativo);
};
