/*
 * Lets a test watch how code uses serial ports by putting recording wrappers around real devices.
 * Installing the test plug-in creates one shared log; the plug-in records each listing and passes
 * the log to each device it creates. A device writes its own events there and forwards the work to
 * the real device it holds, so the log keeps one order across all ports. The test then reads that
 * log as text lines or as event times. A separate plug-in at the end records nothing and only
 * replaces the list of system ports.
 */
#pragma once

#include "scale/balanca_exception.h"
#include "scale/dispositivo_serial.h"
#include "scale/serial_plugin.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <utility>

// A SerialPlugin for tests: lists the given names (pseudo-terminals, or names that do not
// exist) and hands out real DispositivoSerial objects wrapped so that every open, configure,
// write and release is written to a shared log. `falhaConfig` names ports whose configuration
// the "system" rejects, the one thing a pseudo-terminal cannot be made to do.
struct RegistroPortas {
    struct Evento {
        QString porta;
        QString acao;
        qint64 instante;
    };
    QList<Evento> eventos;
    QElapsedTimer relogio;

    // The timer must be running before the first event, because elapsed() on a timer that was
    // never started has no defined value.
    RegistroPortas() { relogio.start(); }
    void anotar(const QString &porta, const QString &acao) {
        eventos << Evento{porta, acao, relogio.elapsed()};
    }
    // "porta:acao" in order, for comparisons.
    QStringList linhas() const {
        QStringList l;
        for (const auto &e : eventos) {
            l << e.porta + QLatin1Char(':') + e.acao;
        }
        return l;
    }
    // Milliseconds from the log's creation to the first matching event, or -1 if there is none.
    // With "close" logged for a port at 12 and again at 40, the result is 12.
    qint64 instante(const QString &porta, const QString &acao) const {
        for (const auto &e : eventos) {
            if (e.porta == porta && e.acao == acao) {
                return e.instante;
            }
        }
        return -1;
    }
};

class DispositivoRegistrado final : public IDispositivoSerial {
public:
    DispositivoRegistrado(const QString &porta, std::optional<int> timeoutMillis,
                          std::shared_ptr<RegistroPortas> registro, bool falhaConfig)
        : m_real(porta, timeoutMillis)
        , m_registro(std::move(registro))
        , m_falhaConfig(falhaConfig) {
        m_registro->anotar(porta, QStringLiteral("criar"));
    }
    // The body runs before the members are destroyed, so the port name and the log are still
    // usable, and "destruir" is recorded before the real device goes.
    ~DispositivoRegistrado() override { m_registro->anotar(porta(), QStringLiteral("destruir")); }

    QString porta() const override { return m_real.porta(); }
    bool openReadWrite() override { return m_real.openReadWrite(); }
    bool isOpen() const override { return m_real.isOpen(); }
    bool garantirPortaAberta() override {
        // Tried first, because the result chooses the logged action: "abrir" on true, "naoAbre" on
        // false.
        const bool ok = m_real.garantirPortaAberta();
        m_registro->anotar(porta(), ok ? QStringLiteral("abrir") : QStringLiteral("naoAbre"));
        return ok;
    }
    // A plain function returning a task, not a coroutine: the log entry and the simulated failure
    // happen during the call itself, before any task exists to await.
    QCoro::Task<> configPort(int baudRate, int bits, int parity, int stopBits) override {
        m_registro->anotar(porta(), QStringLiteral("config"));
        if (m_falhaConfig) {
            throw SerialPortException(QStringLiteral("Invalid argument"), -1);
        }
        return m_real.configPort(baudRate, bits, parity, stopBits);
    }
    void write(const QByteArray &bytes) override {
        // Logged before forwarding, so an attempt that throws still appears.
        m_registro->anotar(porta(), QStringLiteral("write"));
        m_real.write(bytes);
    }
    int bytesAvailable() override { return m_real.bytesAvailable(); }
    QByteArray read() override { return m_real.read(); }
    void flush() override { m_real.flush(); }
    SerialPortStream *serialPortStream() override {
        m_registro->anotar(porta(), QStringLiteral("stream"));
        return m_real.serialPortStream();
    }
    bool close() override {
        m_registro->anotar(porta(), QStringLiteral("close"));
        return m_real.close();
    }
    void dispose() override {
        m_registro->anotar(porta(), QStringLiteral("liberar"));
        m_real.dispose();
    }
    // Shares the action "liberar" with dispose(), so the log counts either way of releasing as the
    // same event.
    void portCloseAndDispose() override {
        m_registro->anotar(porta(), QStringLiteral("liberar"));
        m_real.portCloseAndDispose();
    }

private:
    DispositivoSerial m_real;
    // Shared ownership keeps the log alive for a device that outlives the plug-in, whose
    // destruction is still recorded.
    std::shared_ptr<RegistroPortas> m_registro;
    bool m_falhaConfig;
};

class PluginRegistro final : public SerialPlugin {
public:
    PluginRegistro(QStringList portas, std::shared_ptr<RegistroPortas> registro,
                   QSet<QString> falhaConfig = {})
        : m_portas(std::move(portas))
        , m_registro(std::move(registro))
        , m_falhaConfig(std::move(falhaConfig)) {}

    QStringList listarPortasDisponiveis() override {
        // A listing belongs to no single port, so "*" takes the port's place and linhas() shows
        // "*:listar".
        m_registro->anotar(QStringLiteral("*"), QStringLiteral("listar"));
        return m_portas;
    }
    std::unique_ptr<IDispositivoSerial>
    obterDispositivoPelaPlataforma(const QString &porta,
                                   std::optional<int> timeoutMillis) override {
        // The rejection is decided per port name at creation and stays fixed for that device.
        return std::make_unique<DispositivoRegistrado>(porta, timeoutMillis, m_registro,
                                                       m_falhaConfig.contains(porta));
    }

private:
    QStringList m_portas;
    std::shared_ptr<RegistroPortas> m_registro;
    QSet<QString> m_falhaConfig;
};

// Puts a PluginRegistro in place for one test and brings the default back afterwards.
class PluginInstalado {
public:
    explicit PluginInstalado(QStringList portas, QSet<QString> falhaConfig = {})
        : registro(std::make_shared<RegistroPortas>()) {
        SerialPlugin::setInstance(
            std::make_unique<PluginRegistro>(std::move(portas), registro, std::move(falhaConfig)));
    }
    // No earlier plug-in is remembered, so the lifetimes of two such objects should not overlap.
    ~PluginInstalado() { SerialPlugin::setInstance(nullptr); }

    PluginInstalado(const PluginInstalado &) = delete;
    PluginInstalado &operator=(const PluginInstalado &) = delete;

    std::shared_ptr<RegistroPortas> registro;
};

// The production plug-in over the given system ports, with its stable-name folders elsewhere
// (temporary folders of links to pseudo-terminals).
class PluginComPastas final : public SerialPluginImpl {
public:
    PluginComPastas(QStringList sistema, QStringList pastas)
        : SerialPluginImpl(std::move(pastas))
        , m_sistema(std::move(sistema)) {}

protected:
    QStringList listarPortasDoSistema() override { return m_sistema; }

private:
    QStringList m_sistema;
};
