/*
 * Builds printer settings and compares them. novo() passes a full set of starting values through
 * the long constructor, mock() changes two of them, and operator== decides whether two records
 * agree in settings and base fields. A new setting needs its place in that comparison, or a change
 * to it goes unnoticed.
 */
#include "records/impressora_config/impressora_config_entity.h"

#include <utility>

// acentuacao and consultarStatus are not parameters: they keep the defaults of the class until the
// caller assigns them, as fromMap() and toEntity() do. Serial, port and IP stand side by side with
// the same type, so a swapped pair still compiles.
ImpressoraConfigEntity::ImpressoraConfigEntity(
    BaseEntityFields base, EnumPrinterType tipoComunicacaoImpressora, bool habilitada,
    QString nomeImpressora, std::optional<QString> serialImpressora,
    std::optional<QString> portaComunicacao, std::optional<QString> ipComunicacao,
    int numeroColunas, EnumTamanhoBobinaImpressora tamanhoBobinaImpressora,
    EnumPrinterMode configuracao, bool aumentarFonteImpressao, bool miniPdvElgin,
    bool imprimirCodigoBarras)
    : tipoComunicacaoImpressora(tipoComunicacaoImpressora)
    , habilitada(habilitada)
    , nomeImpressora(std::move(nomeImpressora))
    , serialImpressora(std::move(serialImpressora))
    , portaComunicacao(std::move(portaComunicacao))
    , ipComunicacao(std::move(ipComunicacao))
    , numeroColunas(numeroColunas)
    , tamanhoBobinaImpressora(tamanhoBobinaImpressora)
    , configuracao(configuracao)
    , aumentarFonteImpressao(aumentarFonteImpressao)
    , miniPdvElgin(miniPdvElgin)
    , imprimirCodigoBarras(imprimirCodigoBarras)
    , m_base(std::move(base)) {}

ImpressoraConfigEntity ImpressoraConfigEntity::novo() {
    // The port is filled in here, whereas a default-constructed entity leaves it without a value,
    // so the two compare unequal.
    return ImpressoraConfigEntity(BaseEntityFields::novo(), EnumPrinterType::usbSerial, false,
                                  QString(), std::nullopt, QStringLiteral("COM1"), std::nullopt, 32,
                                  EnumTamanhoBobinaImpressora::bobina58MM,
                                  EnumPrinterMode::desabilitado, false, false, false);
}

ImpressoraConfigEntity ImpressoraConfigEntity::mock() {
    ImpressoraConfigEntity entity = novo();
    entity.habilitada = true;
    entity.nomeImpressora = QStringLiteral("Impressora Mock");
    return entity;
}

// Equal settings under different base fields are unequal. An optional without a value also differs
// from one holding an empty text.
bool ImpressoraConfigEntity::operator==(const ImpressoraConfigEntity &outro) const {
    return m_base == outro.m_base && tipoComunicacaoImpressora == outro.tipoComunicacaoImpressora &&
           habilitada == outro.habilitada && nomeImpressora == outro.nomeImpressora &&
           serialImpressora == outro.serialImpressora &&
           portaComunicacao == outro.portaComunicacao && ipComunicacao == outro.ipComunicacao &&
           numeroColunas == outro.numeroColunas &&
           tamanhoBobinaImpressora == outro.tamanhoBobinaImpressora &&
           configuracao == outro.configuracao &&
           aumentarFonteImpressao == outro.aumentarFonteImpressao &&
           miniPdvElgin == outro.miniPdvElgin &&
           imprimirCodigoBarras == outro.imprimirCodigoBarras && acentuacao == outro.acentuacao &&
           consultarStatus == outro.consultarStatus;
}
