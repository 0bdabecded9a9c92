#pragma once

#include "dispositivo_serial.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One port of the system's list: `porta` is what a setting stores (the stable link when there
// is one, so that a replugged adapter under another ttyUSB number is still the same port) and
// `nomeSistema` the name the system gave it now.
struct PortaSerialListada {
    QString porta;
    QString nomeSistema;

    // The stable name with the system's name beside it, or the system's name alone.
    QString rotulo() const;

    bool operator==(const PortaSerialListada &) const = default;
};

// The scale package's access point to the serial ports of the machine. One process-wide
// instance, made on first use as a SerialPluginImpl; tests and tools may put another in place
// (for example one that offers pseudo-terminals).
class SerialPlugin {
public:
    virtual ~SerialPlugin();

    static SerialPlugin &instance();
    // Replaces the process-wide instance; an empty pointer brings back the default one on next
    // use. Only while nobody holds a reference to the current instance (start-up, tests).
    static void setInstance(std::unique_ptr<SerialPlugin> plugin);

    // The `porta` of every port of `listarPortas`, in the same order. Fails with
    // SerialPortException when the enumeration fails with an error code; empty when it fails
    // without one.
    virtual QStringList listarPortasDisponiveis() = 0;
    // The ports with the names to show; by default each listed name as it is.
    virtual QList<PortaSerialListada> listarPortas();
    // A new, not yet opened device for `porta`. `timeoutMillis` is the time limit of its
    // reception stream (none: no limit).
    virtual std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta, std::optional<int> timeoutMillis) = 0;
};

// The production access point, over libserialport. Each port is named by its link in the first
// of `pastasNomesEstaveis` that has one resolving to it; a port without a link keeps the
// system's name.
class SerialPluginImpl : public SerialPlugin {
public:
    // /dev/serial/by-id first (names that follow the adapter), then /dev/serial/by-path.
    static QStringList pastasNomesEstaveisPadrao();

    explicit SerialPluginImpl(QStringList pastasNomesEstaveis = pastasNomesEstaveisPadrao());

    const QStringList &pastasNomesEstaveis() const { return m_pastasNomesEstaveis; }

    QStringList listarPortasDisponiveis() override;
    QList<PortaSerialListada> listarPortas() override;
    std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta, std::optional<int> timeoutMillis) override;

protected:
    // The system's port names, in the order it enumerates them (libserialport).
    virtual QStringList listarPortasDoSistema();

private:
    QStringList m_pastasNomesEstaveis;
};
