#pragma once

#include "entity/base_entity_fields.h"
#include "entity/i_base_entity.h"
#include "printer/enum_printer_type.h"
#include "receipt/enum_acentuacao.h"
#include "receipt/enum_printer_mode.h"
#include "records/impressora_config/enum_tamanho_bobina_impressora.h"

#include <QString>

#include <optional>

// The stored printer settings. Only one of the three connection texts is used, chosen by
// `tipoComunicacaoImpressora`.
class ImpressoraConfigEntity : public IBaseEntity {
public:
    ImpressoraConfigEntity() = default;
    ImpressoraConfigEntity(BaseEntityFields base, EnumPrinterType tipoComunicacaoImpressora,
                           bool habilitada, QString nomeImpressora,
                           std::optional<QString> serialImpressora,
                           std::optional<QString> portaComunicacao,
                           std::optional<QString> ipComunicacao, int numeroColunas,
                           EnumTamanhoBobinaImpressora tamanhoBobinaImpressora,
                           EnumPrinterMode configuracao, bool aumentarFonteImpressao,
                           bool miniPdvElgin, bool imprimirCodigoBarras);

    // A fresh installation: USB on COM1, switched off, 32 columns, 58 mm, default commands.
    static ImpressoraConfigEntity novo();
    // The test store: as novo(), switched on and named "Impressora Mock".
    static ImpressoraConfigEntity mock();

    BaseEntityFields &base() override { return m_base; }
    const BaseEntityFields &base() const override { return m_base; }

    EnumPrinterType tipoComunicacaoImpressora = EnumPrinterType::usbSerial;
    bool habilitada = false;
    QString nomeImpressora;
    // Bluetooth: the device address.
    std::optional<QString> serialImpressora;
    // USB: the device path or port name.
    std::optional<QString> portaComunicacao;
    // Network: host, a colon, port.
    std::optional<QString> ipComunicacao;
    int numeroColunas = 32;
    EnumTamanhoBobinaImpressora tamanhoBobinaImpressora = EnumTamanhoBobinaImpressora::bobina58MM;
    EnumPrinterMode configuracao = EnumPrinterMode::desabilitado;
    bool aumentarFonteImpressao = false;
    // The built-in printer of an Elgin Mini PDV terminal.
    bool miniPdvElgin = false;
    bool imprimirCodigoBarras = false;
    // Code page of the ticket's text; "Sem acentos" for settings stored before it existed.
    EnumAcentuacao acentuacao = EnumAcentuacao::semAcentos;
    // Ask the printer for its status (paper, cover, offline) before a printed comanda's service
    // is sent; off for printers that do not answer status requests.
    bool consultarStatus = false;

    bool operator==(const ImpressoraConfigEntity &outro) const;

private:
    BaseEntityFields m_base;
};
