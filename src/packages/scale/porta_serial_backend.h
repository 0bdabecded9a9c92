#pragma once

// Internal to the scale package: the operating-system side of one serial port. Real ports go
// through libserialport; on POSIX a pseudo-terminal is opened with termios instead, because
// libserialport 0.1.1 neither finds nor opens one. Both report errors the same way
// (SerialPortException with libserialport's texts and codes).

#include <QByteArray>
#include <QString>

#include <memory>

namespace scale_detail {

// One wait-for-bytes handle of the reader worker (libserialport's event set).
class EsperaRecepcao {
public:
    virtual ~EsperaRecepcao() = default;

    // Waits up to `timeoutMillis` for received bytes or an error on the port. Returns false when
    // `interromper` was called; throws SerialPortException when the wait itself fails.
    virtual bool aguardar(int timeoutMillis) = 0;
    // Ends the current and every later `aguardar` quickly. Callable from any thread.
    virtual void interromper() = 0;
};

class PortaSerialBackend {
public:
    virtual ~PortaSerialBackend() = default;

    // Opens read-write; false when the system refuses (the port stays closed).
    virtual bool abrir() = 0;
    virtual bool aberta() const = 0;
    // Applies speed, data bits, parity and stop bits; throws when a value is rejected.
    virtual void configurar(int baudRate, int bits, int parity, int stopBits) = 0;
    // Writes without blocking; returns the count written. Throws on error.
    virtual int escrever(const QByteArray &bytes) = 0;
    // Bytes waiting in the receive buffer. Throws on error, also the disconnect error when none
    // are waiting because the opened device is gone (after an unplug libserialport reports
    // nothing to read, no error, so the device itself is checked).
    virtual int bytesDisponiveis() = 0;
    // Reads up to `quantidade` bytes without blocking. Throws on error, as above when nothing
    // came from a device that is gone.
    virtual QByteArray ler(int quantidade) = 0;
    // Discards both buffers; the result is ignored.
    virtual void descartar() = 0;
    // Closes the port; false when the system refuses.
    virtual bool fechar() = 0;
    // Frees the configuration and the port object; afterwards the port is closed for good.
    virtual void liberar() = 0;
    virtual std::unique_ptr<EsperaRecepcao> novaEspera() = 0;
};

std::unique_ptr<PortaSerialBackend> criarBackendLibserialport(const QString &porta);
#ifndef _WIN32
std::unique_ptr<PortaSerialBackend> criarBackendTermios(const QString &caminho);
// The resolved device path when `porta` names a pseudo-terminal (possibly through a symlink).
QString caminhoPseudoTerminal(const QString &porta);
// Throws the disconnect error when the device behind the open `fd` is gone: its node removed
// (st_nlink 0: an unplugged USB adapter, or a pseudo-terminal whose master closed) or its line
// hung up (a terminal request failing with EIO, ENXIO or ENODEV). Only the opened device counts:
// a link to it removed or pointed elsewhere changes nothing.
void verificarDispositivoPresente(int fd);
#endif

// Error of the last failed libserialport call that returned `resultado` (a negative sp_return).
[[noreturn]] void lancarErroLibserialport(int resultado);
// Error for a port that is not open, as libserialport reports it.
[[noreturn]] void lancarPortaNaoAberta();

} // namespace scale_detail
