#include "records/vinculacao/vinculacao_entity.h"

#include <utility>

VinculacaoEntity::VinculacaoEntity(BaseEntityFields base, QString cpfCnpj, QString nomeEmpresa,
                                   std::optional<QString> host, std::optional<QString> porta,
                                   bool servidorLocal, VinculacaoAplicativoEnum aplicativo,
                                   std::optional<QJsonObject> detalhes,
                                   QString idVinculacaoAplicativo, qint64 idCliente)
    : cpfCnpj(std::move(cpfCnpj))
    , nomeEmpresa(std::move(nomeEmpresa))
    , host(std::move(host))
    , porta(std::move(porta))
    , servidorLocal(servidorLocal)
    , aplicativo(aplicativo)
    , detalhes(std::move(detalhes))
    , idVinculacaoAplicativo(std::move(idVinculacaoAplicativo))
    , idCliente(idCliente)
    , m_base(std::move(base)) {}

bool VinculacaoEntity::operator==(const VinculacaoEntity &outro) const {
    return m_base == outro.m_base && cpfCnpj == outro.cpfCnpj && nomeEmpresa == outro.nomeEmpresa &&
           host == outro.host && porta == outro.porta && servidorLocal == outro.servidorLocal &&
           aplicativo == outro.aplicativo && detalhes == outro.detalhes &&
           idVinculacaoAplicativo == outro.idVinculacaoAplicativo && idCliente == outro.idCliente;
}
