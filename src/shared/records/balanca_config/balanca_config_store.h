/*
 * Holds the scale settings in memory as Qt properties, with a factory that builds the holder from
 * a record. Users read through the getters, write through the setters and listen to the signals; a
 * reloaded record is poured into the existing object, so pointers and connections to it stay
 * valid. The serial and scale parameters sit together in one BalancaConfig, while the tare and the
 * derived port flag are kept beside it.
 */
#pragma once

#include "entity/base_entity_fields.h"
#include "records/balanca_config/balanca_config_entity.h"
#include "scale/balanca_config.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Observable scale settings, shared by the settings pages and the weighing controller. Each
// field notifies on change; `portaAutomatica` is derived and notifies when it flips.
class BalancaConfigStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<EnumModeloBalanca> modeloBalanca READ modeloBalanca WRITE
                   setModeloBalanca NOTIFY modeloBalancaChanged)
    Q_PROPERTY(std::optional<QString> porta READ porta WRITE setPorta NOTIFY portaChanged)
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate NOTIFY baudRateChanged)
    Q_PROPERTY(int bits READ bits WRITE setBits NOTIFY bitsChanged)
    Q_PROPERTY(std::optional<EnumParity> parity READ parity WRITE setParity NOTIFY parityChanged)
    Q_PROPERTY(
        std::optional<EnumStopBits> stopBits READ stopBits WRITE setStopBits NOTIFY stopBitsChanged)
    Q_PROPERTY(int sleep READ sleep WRITE setSleep NOTIFY sleepChanged)
    Q_PROPERTY(int tempoLimite READ tempoLimite WRITE setTempoLimite NOTIFY tempoLimiteChanged)
    Q_PROPERTY(double tara READ tara WRITE setTara NOTIFY taraChanged)
    Q_PROPERTY(bool leituraContinua READ leituraContinua WRITE setLeituraContinua NOTIFY
                   leituraContinuaChanged)
    Q_PROPERTY(EnumEstabilizacao estabilizacao READ estabilizacao WRITE setEstabilizacao NOTIFY
                   estabilizacaoChanged)
    Q_PROPERTY(bool portaAutomatica READ portaAutomatica NOTIFY portaAutomaticaChanged)

public:
    // A store held by a shared_ptr must have no parent, or both would delete it.
    explicit BalancaConfigStore(QObject *parent = nullptr);

    // Changes made through this writable reference emit no signal.
    BaseStoreFields &base() { return m_base; }
    const BaseStoreFields &base() const { return m_base; }

    std::optional<EnumModeloBalanca> modeloBalanca() const { return m_config.modeloBalanca; }
    std::optional<QString> porta() const { return m_config.porta; }
    int baudRate() const { return m_config.baudRate; }
    int bits() const { return m_config.bits; }
    std::optional<EnumParity> parity() const { return m_config.parity; }
    std::optional<EnumStopBits> stopBits() const { return m_config.stopBits; }
    int sleep() const { return m_config.sleep; }
    int tempoLimite() const { return m_config.tempoLimite; }
    double tara() const { return m_tara; }
    bool leituraContinua() const { return m_config.leituraContinua; }
    EnumEstabilizacao estabilizacao() const { return m_config.estabilizacao; }
    // True when `porta` is "Automática".
    bool portaAutomatica() const { return m_portaAutomatica; }

    // The serial parameters as the scale package takes them.
    const BalancaConfig &balancaConfig() const { return m_config; }

    // Setting an equal value does nothing, so a page may write back the value it has just been
    // notified of without starting a loop.
    void setModeloBalanca(std::optional<EnumModeloBalanca> valor);
    void setPorta(std::optional<QString> valor);
    void setBaudRate(int valor);
    void setBits(int valor);
    void setParity(std::optional<EnumParity> valor);
    void setStopBits(std::optional<EnumStopBits> valor);
    void setSleep(int valor);
    void setTempoLimite(int valor);
    void setTara(double valor);
    void setLeituraContinua(bool valor);
    void setEstabilizacao(EnumEstabilizacao valor);

    // Refreshes this same object from a record, so every holder sees the new values.
    void atualizarInstanciaBalancaConfig(const BalancaConfigEntity &entity);
    // A new record from the current values; the store is not changed.
    BalancaConfigEntity toEntity() const;

Q_SIGNALS:
    // The signals carry no value; a slot reads the new one from the getter.
    void modeloBalancaChanged();
    void portaChanged();
    void baudRateChanged();
    void bitsChanged();
    void parityChanged();
    void stopBitsChanged();
    void sleepChanged();
    void tempoLimiteChanged();
    void taraChanged();
    void leituraContinuaChanged();
    void estabilizacaoChanged();
    // From "COM1" to "COM2" only `portaChanged` is sent; from "COM1" to "Automática" this one
    // follows it.
    void portaAutomaticaChanged();

private:
    // Has to run after each write to `m_config.porta`, otherwise the flag goes stale; `setPorta`
    // is the one place that does both.
    void atualizarDerivados();

    BaseStoreFields m_base;
    BalancaConfig m_config;
    // In kg and outside `m_config`, so code that takes only `balancaConfig()` does not get it.
    double m_tara = 0;
    // Stored rather than computed in the getter, so that a new result can be compared with the
    // last one and a flip noticed.
    bool m_portaAutomatica = false;
};

class BalancaConfigStoreFactory {
public:
    // Makes a separate store on each call; to update one already shared, use
    // `atualizarInstanciaBalancaConfig`.
    static std::shared_ptr<BalancaConfigStore> fromEntity(const BalancaConfigEntity &entity);
};
