#pragma once

#include "serial_port_stream.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace scale_detail {
class PortaSerialBackend;
} // namespace scale_detail

// The scale package's view of one serial port. Used on the UI thread. Made closed by
// `SerialPlugin::obterDispositivoPelaPlataforma`, opened by `garantirPortaAberta`, configured by
// `configPort`, and ended with `portCloseAndDispose` (or `flush` + `close` for a listening
// subscription). Errors of the port are SerialPortException (libserialport's message and code).
class IDispositivoSerial {
public:
    virtual ~IDispositivoSerial() = default;

    // The port name the device was made for.
    virtual QString porta() const = 0;

    // Opens for reading and writing; false when the system refuses (or the name is unknown).
    virtual bool openReadWrite() = 0;
    // True while the port has an operating-system handle.
    virtual bool isOpen() const = 0;
    // True if open, otherwise tries `openReadWrite`; any error counts as false. The only way the
    // scale package opens ports.
    virtual bool garantirPortaAberta() = 0;
    // Applies speed, data bits, parity and stop bits (the EnumParity / EnumStopBits numbers),
    // then waits 400 ms so that the scale and the line settle before the first request. Fails
    // with SerialPortException when the port rejects a value (stop bits 0 or 3, for example).
    virtual QCoro::Task<> configPort(int baudRate, int bits, int parity, int stopBits) = 0;
    // Writes all bytes without blocking; the count written is not examined.
    virtual void write(const QByteArray &bytes) = 0;
    // Bytes waiting in the receive buffer.
    virtual int bytesAvailable() = 0;
    // Reads, without blocking, exactly the bytes waiting now; empty when none are.
    virtual QByteArray read() = 0;
    // Discards the receive and transmit buffers; never fails.
    virtual void flush() = 0;
    // The continuous reception stream, made on the first call and kept (owned by the device).
    // Throws BalancaException "A porta serial não está aberta" when the port is not open.
    virtual SerialPortStream *serialPortStream() = 0;
    // Closes the stream if there is one, then the port; false when the system refuses.
    virtual bool close() = 0;
    // Releases the port; the device must not be used afterwards (it stays safe to destroy).
    virtual void dispose() = 0;
    // If open, `flush` and `close`; then `dispose` in every case. The clean-up of every error
    // path and every port probe.
    virtual void portCloseAndDispose() = 0;
};

// libserialport for real ports; on POSIX, a name that resolves to a pseudo-terminal
// (/dev/pts/N, also through a symlink) is driven with termios, which libserialport cannot do.
// Destroying the device stops its reader and closes the port.
class DispositivoSerial final : public IDispositivoSerial {
public:
    // `timeoutMillis`: time limit of the reception stream; none means no limit.
    DispositivoSerial(const QString &porta, std::optional<int> timeoutMillis);
    ~DispositivoSerial() override;

    DispositivoSerial(const DispositivoSerial &) = delete;
    DispositivoSerial &operator=(const DispositivoSerial &) = delete;

    std::optional<int> timeoutMillis() const { return m_timeoutMillis; }

    QString porta() const override { return m_porta; }
    bool openReadWrite() override;
    bool isOpen() const override;
    bool garantirPortaAberta() override;
    QCoro::Task<> configPort(int baudRate, int bits, int parity, int stopBits) override;
    void write(const QByteArray &bytes) override;
    int bytesAvailable() override;
    QByteArray read() override;
    void flush() override;
    SerialPortStream *serialPortStream() override;
    bool close() override;
    void dispose() override;
    void portCloseAndDispose() override;

private:
    QString m_porta;
    std::optional<int> m_timeoutMillis;
    std::unique_ptr<scale_detail::PortaSerialBackend> m_backend;
    // Declared after the backend: its reader uses the port, so it goes first.
    std::unique_ptr<SerialPortStream> m_stream;
};
