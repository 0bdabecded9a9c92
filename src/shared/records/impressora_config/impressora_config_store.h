/*
 * Exposes one record of printer settings as Qt properties, so that a screen can bind to them and
 * edit them. Each writable property pairs a getter with a setter that emits a change signal, and
 * the four connection flags are read-only because they are computed from the printer type. The
 * factory turns a stored record into a store, and toEntity() turns the edited values back into a
 * record. Base fields travel along outside the property system.
 */
#pragma once

#include "entity/base_entity_fields.h"
#include "printer/enum_printer_type.h"
#include "receipt/enum_printer_mode.h"
#include "records/impressora_config/enum_tamanho_bobina_impressora.h"
#include "records/impressora_config/impressora_config_entity.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Observable printer settings. `habilitada` of the record is `impressoraHabilitada` here and
// `miniPdvElgin` is `isElginMiniPdv`. isBluetooth/isUSB/isRede/isSDK follow the type.
class ImpressoraConfigStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(EnumPrinterType tipoComunicacaoImpressora READ tipoComunicacaoImpressora WRITE
                   setTipoComunicacaoImpressora NOTIFY tipoComunicacaoImpressoraChanged)
    Q_PROPERTY(bool impressoraHabilitada READ impressoraHabilitada WRITE setImpressoraHabilitada
                   NOTIFY impressoraHabilitadaChanged)
    Q_PROPERTY(QString nomeImpressora READ nomeImpressora WRITE setNomeImpressora NOTIFY
                   nomeImpressoraChanged)
    Q_PROPERTY(std::optional<QString> serialImpressora READ serialImpressora WRITE
                   setSerialImpressora NOTIFY serialImpressoraChanged)
    Q_PROPERTY(std::optional<QString> portaComunicacao READ portaComunicacao WRITE
                   setPortaComunicacao NOTIFY portaComunicacaoChanged)
    Q_PROPERTY(std::optional<QString> ipComunicacao READ ipComunicacao WRITE setIpComunicacao NOTIFY
                   ipComunicacaoChanged)
    Q_PROPERTY(
        int numeroColunas READ numeroColunas WRITE setNumeroColunas NOTIFY numeroColunasChanged)
    Q_PROPERTY(EnumTamanhoBobinaImpressora tamanhoBobinaImpressora READ tamanhoBobinaImpressora
                   WRITE setTamanhoBobinaImpressora NOTIFY tamanhoBobinaImpressoraChanged)
    Q_PROPERTY(EnumPrinterMode configuracao READ configuracao WRITE setConfiguracao NOTIFY
                   configuracaoChanged)
    Q_PROPERTY(bool aumentarFonteImpressao READ aumentarFonteImpressao WRITE
                   setAumentarFonteImpressao NOTIFY aumentarFonteImpressaoChanged)
    Q_PROPERTY(bool imprimirCodigoBarras READ imprimirCodigoBarras WRITE setImprimirCodigoBarras
                   NOTIFY imprimirCodigoBarrasChanged)
    Q_PROPERTY(bool isElginMiniPdv READ isElginMiniPdv WRITE setIsElginMiniPdv NOTIFY
                   isElginMiniPdvChanged)
    Q_PROPERTY(
        EnumAcentuacao acentuacao READ acentuacao WRITE setAcentuacao NOTIFY acentuacaoChanged)
    Q_PROPERTY(bool consultarStatus READ consultarStatus WRITE setConsultarStatus NOTIFY
                   consultarStatusChanged)
    Q_PROPERTY(bool isBluetooth READ isBluetooth NOTIFY isBluetoothChanged)
    Q_PROPERTY(bool isUSB READ isUSB NOTIFY isUSBChanged)
    Q_PROPERTY(bool isRede READ isRede NOTIFY isRedeChanged)
    Q_PROPERTY(bool isSDK READ isSDK NOTIFY isSDKChanged)

public:
    // Starts with the values of ImpressoraConfigEntity's defaults (USB, COM1, 32, 58 mm).
    explicit ImpressoraConfigStore(QObject *parent = nullptr);

    // Writable access to the base fields. Changes made through this reference emit no signal, and
    // toEntity() includes them in the record it builds.
    BaseStoreFields &base() { return m_base; }
    const BaseStoreFields &base() const { return m_base; }

    EnumPrinterType tipoComunicacaoImpressora() const { return m_tipoComunicacaoImpressora; }
    bool impressoraHabilitada() const { return m_impressoraHabilitada; }
    QString nomeImpressora() const { return m_nomeImpressora; }
    // The three connection texts are independent of the type: changing the type neither clears nor
    // checks them, so the value for another connection survives a switch and is still saved.
    std::optional<QString> serialImpressora() const { return m_serialImpressora; }
    std::optional<QString> portaComunicacao() const { return m_portaComunicacao; }
    std::optional<QString> ipComunicacao() const { return m_ipComunicacao; }
    int numeroColunas() const { return m_numeroColunas; }
    EnumTamanhoBobinaImpressora tamanhoBobinaImpressora() const {
        return m_tamanhoBobinaImpressora;
    }
    EnumPrinterMode configuracao() const { return m_configuracao; }
    bool aumentarFonteImpressao() const { return m_aumentarFonteImpressao; }
    bool imprimirCodigoBarras() const { return m_imprimirCodigoBarras; }
    bool isElginMiniPdv() const { return m_isElginMiniPdv; }
    EnumAcentuacao acentuacao() const { return m_acentuacao; }
    bool consultarStatus() const { return m_consultarStatus; }
    // The type is compared with one value for each flag, so once the update has finished no more
    // than one of these four is true. They have no setter; setTipoComunicacaoImpressora() is the
    // way to change them.
    bool isBluetooth() const { return m_isBluetooth; }
    bool isUSB() const { return m_isUSB; }
    bool isRede() const { return m_isRede; }
    bool isSDK() const { return m_isSDK; }

    // Besides its own signal, this setter may emit those of the flags: a change from USB to
    // network announces the type, then isUSB, then isRede.
    void setTipoComunicacaoImpressora(EnumPrinterType valor);
    void setImpressoraHabilitada(bool valor);
    void setNomeImpressora(QString valor);
    void setSerialImpressora(std::optional<QString> valor);
    void setPortaComunicacao(std::optional<QString> valor);
    void setIpComunicacao(std::optional<QString> valor);
    // Stores the number as given, without relating it to the roll width or the font setting.
    void setNumeroColunas(int valor);
    void setTamanhoBobinaImpressora(EnumTamanhoBobinaImpressora valor);
    void setConfiguracao(EnumPrinterMode valor);
    void setAumentarFonteImpressao(bool valor);
    void setImprimirCodigoBarras(bool valor);
    void setIsElginMiniPdv(bool valor);
    void setAcentuacao(EnumAcentuacao valor);
    void setConsultarStatus(bool valor);

    // Overwrites the base fields and all the settings with those of the record, so unsaved edits
    // are lost. It serves an existing store, whose connections stay in place; fromEntity() makes a
    // new one.
    void atualizarInstanciaImpressoraConfig(const ImpressoraConfigEntity &entity);
    // Returns an independent copy: later edits in the store do not reach the record, and calling
    // this saves nothing.
    ImpressoraConfigEntity toEntity() const;

Q_SIGNALS:
    // The signals carry no value; a slot reads the new one through the getter, which already
    // returns it when the signal is emitted.
    void tipoComunicacaoImpressoraChanged();
    void impressoraHabilitadaChanged();
    void nomeImpressoraChanged();
    void serialImpressoraChanged();
    void portaComunicacaoChanged();
    void ipComunicacaoChanged();
    void numeroColunasChanged();
    void tamanhoBobinaImpressoraChanged();
    void configuracaoChanged();
    void aumentarFonteImpressaoChanged();
    void imprimirCodigoBarrasChanged();
    void isElginMiniPdvChanged();
    void acentuacaoChanged();
    void consultarStatusChanged();
    // Emitted from atualizarDerivados(), in this order, and only for flags whose value changed.
    void isBluetoothChanged();
    void isUSBChanged();
    void isRedeChanged();
    void isSDKChanged();

private:
    // Has to run whenever m_tipoComunicacaoImpressora changes. Writing that field without this
    // call would leave the flags describing the previous type.
    void atualizarDerivados();

    BaseStoreFields m_base;
    // The initial values here repeat those of ImpressoraConfigEntity, so a default changed in one
    // class has to be changed in the other for a new store and a new entity to agree.
    EnumPrinterType m_tipoComunicacaoImpressora = EnumPrinterType::usbSerial;
    bool m_impressoraHabilitada = false;
    QString m_nomeImpressora;
    std::optional<QString> m_serialImpressora;
    // Empty until it is set or a record is loaded; "COM1" comes from a record made by
    // ImpressoraConfigEntity::novo().
    std::optional<QString> m_portaComunicacao;
    std::optional<QString> m_ipComunicacao;
    int m_numeroColunas = 32;
    EnumTamanhoBobinaImpressora m_tamanhoBobinaImpressora = EnumTamanhoBobinaImpressora::bobina58MM;
    EnumPrinterMode m_configuracao = EnumPrinterMode::desabilitado;
    bool m_aumentarFonteImpressao = false;
    bool m_imprimirCodigoBarras = false;
    bool m_isElginMiniPdv = false;
    EnumAcentuacao m_acentuacao = EnumAcentuacao::semAcentos;
    bool m_consultarStatus = false;
    // Cached results, not settings: they are false only until the constructor body computes them
    // from the type.
    bool m_isBluetooth = false;
    bool m_isUSB = false;
    bool m_isRede = false;
    bool m_isSDK = false;
};

// Keeps creation and loading together, so callers do not handle a store that still has its initial
// values.
class ImpressoraConfigFactory {
public:
    static std::shared_ptr<ImpressoraConfigStore> fromEntity(const ImpressoraConfigEntity &entity);
};
