#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace scale_detail {
class EsperaRecepcao;
class PortaSerialBackend;
} // namespace scale_detail

// Continuous reception of one open serial port: the event stream of `serialPortStream()`.
//
// Owned by its DispositivoSerial and used on the thread that made the device (the UI thread);
// hold it through a QPointer if it may outlive the device. While listening, a background
// reader waits on the port, reads exactly the bytes waiting and hands them over as `chunk`
// events on the UI thread; chunk boundaries are whatever the system delivered. A reception
// error arrives as one `erro` event and ends the reader (the stream stays listening, so the
// time limit keeps running). With a time limit, every `timeoutMillis` without a chunk delivers
// `BalancaException` "Não foi possível obter o peso da balança." as an `erro` event, and the
// limit starts again. While someone listens, nobody else may read from the port.
class SerialPortStream : public QObject {
    Q_OBJECT

public:
    ~SerialPortStream() override;

    // Starts reception. Nothing happens when already listening or paused.
    void listen();
    // Stops the reader (chunks still travelling to this thread are dropped) and the time limit;
    // bytes that arrive meanwhile stay in the port until `resume`.
    void pause();
    // Starts a new reader after `pause`.
    void resume();
    // Stops reception; `listen` may start it again.
    void cancel();

    bool isListening() const { return m_estado == Estado::ouvindo; }
    bool isPaused() const { return m_estado == Estado::pausado; }
    std::optional<int> timeoutMillis() const { return m_timeoutMillis; }

Q_SIGNALS:
    void chunk(const QByteArray &bytes);
    // A reception error (SerialPortException) or the time limit (BalancaException). Show it with
    // `mensagemDoErro(falha)`, or rethrow it to tell the kinds apart.
    void erro(const std::exception_ptr &falha);
    // The device closed the stream.
    void encerrado();

private:
    friend class DispositivoSerial;

    enum class Estado { parado, ouvindo, pausado };

    SerialPortStream(scale_detail::PortaSerialBackend &backend, std::optional<int> timeoutMillis);

    // Called by the device when it closes the port.
    void fechar();
    void iniciarLeitor();
    void pararLeitor();
    void executarLeitor(scale_detail::EsperaRecepcao *espera, quint64 geracao);
    void entregarChunk(quint64 geracao, const QByteArray &bytes);
    void entregarErro(quint64 geracao, const std::exception_ptr &falha);
    void tempoLimiteEsgotado();

    scale_detail::PortaSerialBackend &m_backend;
    const std::optional<int> m_timeoutMillis;
    Estado m_estado = Estado::parado;
    // Tells a reader's late events from the current one's; changes each time a reader stops.
    quint64 m_geracao = 0;
    std::unique_ptr<scale_detail::EsperaRecepcao> m_espera;
    std::thread m_leitor;
    QTimer m_tempoLimite;
};

Q_DECLARE_METATYPE(std::exception_ptr)
