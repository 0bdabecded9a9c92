#pragma once

#include "dispositivo_serial.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

    // Port names in the order the system enumerates them. Fails with SerialPortException when
    // the enumeration fails with an error code; empty when it fails without one.
    virtual QStringList listarPortasDisponiveis() = 0;
    // A new, not yet opened device for `porta`. `timeoutMillis` is the time limit of its
    // reception stream (none: no limit).
    virtual std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta, std::optional<int> timeoutMillis) = 0;
};

// The production access point, over libserialport.
class SerialPluginImpl : public SerialPlugin {
public:
    QStringList listarPortasDisponiveis() override;
    std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta, std::optional<int> timeoutMillis) override;
};
