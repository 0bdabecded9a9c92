/*
 * Turns the data received on pairing into a record that can be stored, refusing applications that
 * have no back-end here. The remaining code builds the refusal message and compares records field
 * by field.
 */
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

VinculacaoEntity VinculacaoEntity::fromDadosAplicativo(const DadosAplicativo &dados) {
    // Stays empty unless a case below fills it, so outroAplicativo, or a value no case lists, ends
    // in the exception. A new application needs its own case here.
    std::optional<VinculacaoAplicativoEnum> aplicativo;
    switch (dados.aplicativo) {
    case AplicativoEnum::trama:
        aplicativo = VinculacaoAplicativoEnum::trama;
        break;
    case AplicativoEnum::orbe:
        aplicativo = VinculacaoAplicativoEnum::orbe;
        break;
    case AplicativoEnum::lojaTeste:
        aplicativo = VinculacaoAplicativoEnum::lojaTeste;
        break;
    case AplicativoEnum::outroAplicativo:
        break;
    }
    if (!aplicativo) {
        throw AplicativoSemIntegracaoException(dados.aplicativo);
    }
    // The comparison is with the JSON boolean true, so a "ServidorLocal" holding the text "true"
    // or the number 1 gives false, as does a missing key or missing details. For trama the details
    // aren't consulted at all: even "ServidorLocal": false gives true.
    const bool servidorLocal =
        dados.aplicativo == AplicativoEnum::trama ||
        (dados.detalhes &&
         dados.detalhes->value(QStringLiteral("ServidorLocal")) == QJsonValue(true));
    return VinculacaoEntity(BaseEntityFields::novo(), dados.cpfCnpj, dados.nomeEmpresa, dados.host,
                            dados.porta, servidorLocal, *aplicativo, dados.detalhes,
                            dados.idVinculacaoAplicativo, dados.idCliente);
}

// The text tells the user what to do next; the name and number identify the application that was
// refused.
AplicativoSemIntegracaoException::AplicativoSemIntegracaoException(const AplicativoEnum &aplicativo)
    : AppException(QStringLiteral("O código foi confirmado em um aplicativo que não funciona com "
                                  "a balança (%1, código %2). Confirme o código no Trama, no Orbe "
                                  "ou use a Loja Teste.")
                       .arg(aplicativo.displayText())
                       .arg(aplicativo.value())) {}

// Written by hand, so a new field must be added here or two records differing only in it would
// compare equal. The base fields take part as well.
bool VinculacaoEntity::operator==(const VinculacaoEntity &outro) const {
    return m_base == outro.m_base && cpfCnpj == outro.cpfCnpj && nomeEmpresa == outro.nomeEmpresa &&
           host == outro.host && porta == outro.porta && servidorLocal == outro.servidorLocal &&
           aplicativo == outro.aplicativo && detalhes == outro.detalhes &&
           idVinculacaoAplicativo == outro.idVinculacaoAplicativo && idCliente == outro.idCliente;
}
