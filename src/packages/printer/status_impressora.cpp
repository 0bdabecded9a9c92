/*
 * Asks a receipt printer for its state and reduces the answer to one EstadoImpressora. The network
 * and the non-Windows USB query follow the same path: send `pedido`, gather up to three bytes, and
 * let `interpretar` judge them, so a short answer needs no handling of its own. The network query
 * suspends and needs a running event loop, while the USB one blocks its thread. Each call opens
 * and closes its own connection, and one time limit covers the whole exchange.
 */
#include "printer/status_impressora.h"

#include "printer/despertador.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <QTimer>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Bits 0 and 7 clear, bits 1 and 4 set in every real-time status byte.
bool byteDeStatus(char byte) {
    // The mask 0x93 keeps bits 0, 1, 4 and 7: 0x16 gives 0x12 and passes, 0x00 fails.
    return (static_cast<unsigned char>(byte) & 0x93) == 0x12;
}

} // namespace

namespace StatusImpressora {

EstadoImpressora interpretar(const QByteArray &respostas) {
    if (respostas.size() < 3 || !byteDeStatus(respostas[0]) || !byteDeStatus(respostas[1]) ||
        !byteDeStatus(respostas[2])) {
        return EstadoImpressora::semResposta;
    }
    const auto impressora = static_cast<unsigned char>(respostas[0]);
    const auto causa = static_cast<unsigned char>(respostas[1]);
    const auto papel = static_cast<unsigned char>(respostas[2]);
    // Either the paper sensor or the offline cause is enough: a third byte of 0x72 leaves 0x60
    // under the mask.
    if ((papel & 0x60) != 0 || (causa & 0x20) != 0) {
        return EstadoImpressora::semPapel;
    }
    if ((causa & 0x04) != 0) {
        return EstadoImpressora::tampaAberta;
    }
    if ((causa & 0x40) != 0) {
        return EstadoImpressora::erro;
    }
    // Tested after the specific causes, since an open cover also takes a printer offline: 0x1A,
    // 0x16, 0x12 has already returned `tampaAberta`.
    if ((impressora & 0x08) != 0) {
        return EstadoImpressora::offline;
    }
    if ((papel & 0x0C) != 0) {
        return EstadoImpressora::poucoPapel;
    }
    return EstadoImpressora::pronta;
}

QCoro::Task<EstadoImpressora> consultarRede(QString conexao, std::chrono::milliseconds limite) {
    const QStringList partes = conexao.split(QLatin1Char(':'));
    bool portaValida = false;
    // `value(1)` yields an empty string when there is no colon, so this is valid before the size
    // check below.
    const int porta = partes.value(1).trimmed().toInt(&portaValida);
    if (partes.size() < 2 || partes[0].trimmed().isEmpty() || !portaValida || porta < 1 ||
        porta > 65535) {
        // Printing reports the malformed address in its own words.
        co_return EstadoImpressora::semResposta;
    }
    QTcpSocket socket;
    // Declared after the socket, so destroyed before it: that cuts the connections whose lambdas
    // refer to it.
    Despertador despertador;
    QTimer relogio;
    relogio.setSingleShot(true);
    bool esgotado = false;
    const auto acordar = [&despertador] { despertador.acordar(); };
    QObject::connect(&socket, &QAbstractSocket::connected, &despertador, acordar);
    QObject::connect(&socket, &QIODevice::readyRead, &despertador, acordar);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &despertador, acordar);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &despertador, acordar);
    QObject::connect(&relogio, &QTimer::timeout, &despertador, [&despertador, &esgotado] {
        esgotado = true;
        despertador.acordar();
    });
    // Started once and not restarted after connecting: a slow connection leaves less time for the
    // answer.
    relogio.start(limite);
    socket.connectToHost(partes[0].trimmed(), static_cast<quint16>(porta));
    // The error is checked too, because a refused connection never reaches ConnectedState and
    // would otherwise wait out the limit.
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.error() == QAbstractSocket::UnknownSocketError && !esgotado) {
        co_await qCoro(&despertador, &Despertador::acordou);
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        socket.abort();
        co_return EstadoImpressora::offline;
    }
    socket.write(pedido);
    QByteArray respostas;
    // Three bytes are all that is asked for; anything more is not read.
    while (respostas.size() < 3 && socket.state() == QAbstractSocket::ConnectedState && !esgotado) {
        // Reads before suspending; with nothing buffered this appends nothing and the loop waits
        // for the next event.
        respostas += socket.read(3 - respostas.size());
        if (respostas.size() < 3) {
            co_await qCoro(&despertador, &Despertador::acordou);
        }
    }
    socket.abort();
    co_return interpretar(respostas);
}

EstadoImpressora consultarUsb(const QString &caminho, std::chrono::milliseconds limite) {
#ifdef Q_OS_WIN
    Q_UNUSED(caminho);
    Q_UNUSED(limite);
    // `semResposta` does not block printing.
    return EstadoImpressora::semResposta;
#else
    // Read and write, as the answer comes back on the same descriptor; non-blocking, so that only
    // `poll` waits, within the limit.
    const int fd =
        ::open(caminho.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return EstadoImpressora::offline;
    }
    // Only a device answers; a file standing for one would just keep the request bytes.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        ::close(fd);
        return EstadoImpressora::semResposta;
    }
    const auto prazo = std::chrono::steady_clock::now() + limite;
    const auto restante = [&prazo] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            prazo - std::chrono::steady_clock::now());
        // Clamped at zero because a negative timeout makes `poll` wait forever.
        return static_cast<int>(std::max<qint64>(ms.count(), 0));
    };
    qsizetype escritos = 0;
    while (escritos < pedido.size() && restante() > 0) {
        const ssize_t n = ::write(fd, pedido.constData() + escritos,
                                  static_cast<size_t>(pedido.size() - escritos));
        if (n > 0) {
            escritos += n;
            continue;
        }
        // A full buffer or an interrupted call is retried after the wait; other errors end the
        // sending.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, restante());
    }
    QByteArray respostas;
    // Skipped when the request was not sent whole, which leaves `respostas` empty and gives
    // `semResposta`.
    while (escritos == pedido.size() && respostas.size() < 3 && restante() > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, restante()) <= 0) {
            continue;
        }
        char buffer[3];
        // Asks only for the bytes still missing, so the total never passes three.
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(3 - respostas.size()));
        if (n > 0) {
            respostas.append(buffer, n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    ::close(fd);
    return interpretar(respostas);
#endif
}

} // namespace StatusImpressora
