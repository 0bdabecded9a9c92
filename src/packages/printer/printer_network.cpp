#include "printer/printer_network.h"

#include "printer/despertador.h"
#include "printer/printer_exception.h"
#include "utils/erro_sistema.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString textoSemComunicacao =
    QStringLiteral("Não foi possível realizar a comunicação com a impressora.");
const QString textoRecusou =
    QStringLiteral("A impressora recusou a comunicação. Verifique o IP configurado.");

} // namespace

PrinterNetwork::PrinterNetwork(std::chrono::milliseconds limiteConexao,
                               std::chrono::milliseconds limiteEnvio)
    : m_limiteConexao(limiteConexao)
    , m_limiteEnvio(limiteEnvio) {}

std::exception_ptr PrinterNetwork::mapearErroSocket(QAbstractSocket::SocketError erro,
                                                    const QString &texto) {
    const QString minusculo = texto.toLower();
    switch (erro) {
    case QAbstractSocket::HostNotFoundError:
        return std::make_exception_ptr(PrinterCommunicationErrorException(textoSemComunicacao));
    case QAbstractSocket::ConnectionRefusedError:
        return std::make_exception_ptr(PrinterException(textoRecusou));
    case QAbstractSocket::SocketTimeoutError:
        return std::make_exception_ptr(PrinterException(textoTempoLimiteImpressora()));
    default:
        break;
    }
    // The socket engine reports unreachable hosts and networks as a generic error with the
    // system's text, in English or, with Qt's translation loaded, in Portuguese.
    const auto diz = [&minusculo](const char *ingles) {
        return minusculo.contains(QLatin1String(ingles)) ||
               minusculo.contains(
                   QCoreApplication::translate("QNativeSocketEngine", ingles).toLower());
    };
    if (diz("unreachable") || diz("Network unreachable") || diz("Host unreachable") ||
        diz("no route to host")) {
        return std::make_exception_ptr(PrinterCommunicationErrorException(textoSemComunicacao));
    }
    if (diz("timed out") || diz("Connection timed out")) {
        return std::make_exception_ptr(PrinterException(textoTempoLimiteImpressora()));
    }
    // Anything else in the station's words; the socket's own text goes to the log.
    const QString mensagem = ErroSistema::socket(erro, QStringLiteral("a impressora"));
    ErroSistema::registrar(mensagem,
                           QStringLiteral("%1 (QAbstractSocket %2)").arg(texto).arg(int(erro)));
    return std::make_exception_ptr(SocketException(mensagem));
}

QCoro::Task<> PrinterNetwork::print(PrintParams params) {
    const QString conexao = params.conexao.value_or(QString());
    std::exception_ptr erro;
    try {
        if (!params.conexao.has_value()) {
            throw PrinterException(QStringLiteral("O IP da impressora não foi informado."));
        }
        const QStringList partes = conexao.split(QLatin1Char(':'));
        if (partes.size() < 2) {
            throw PrinterCommunicationErrorException(textoSemComunicacao);
        }
        const QString host = partes.at(0).trimmed();
        bool portaValida = false;
        const int porta = partes.at(1).trimmed().toInt(&portaValida);
        // A port outside 1..65535 would silently wrap to another port.
        if (host.isEmpty() || !portaValida || porta < 1 || porta > 65535) {
            throw PrinterException(
                QStringLiteral("O IP da impressora não está no formato correto."));
        }
        co_await enviar(host, static_cast<quint16>(porta), params.bytes);
    } catch (const PrinterException &e) {
        erro = std::make_exception_ptr(PrinterException(
            e.message() + QStringLiteral("\nIP configurado: \"%1\"").arg(conexao)));
    }
    if (erro) {
        std::rethrow_exception(erro);
    }
}

QCoro::Task<> PrinterNetwork::enviar(QString host, quint16 porta, QByteArray bytes) {
    QTcpSocket socket;
    Despertador despertador;
    QTimer limite;
    limite.setSingleShot(true);
    bool esgotado = false;

    QObject::connect(&socket, &QAbstractSocket::connected, &despertador,
                     [&despertador] { despertador.acordar(); });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &despertador,
                     [&despertador] { despertador.acordar(); });
    // What the system took, counted here: when the printer closes early Qt drops what it still
    // held, and its write buffer then looks as empty as after a whole ticket.
    qint64 escritos = 0;
    QObject::connect(&socket, &QAbstractSocket::bytesWritten, &despertador,
                     [&despertador, &escritos](qint64 n) {
                         escritos += n;
                         despertador.acordar();
                     });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &despertador,
                     [&despertador] { despertador.acordar(); });
    QObject::connect(&limite, &QTimer::timeout, &despertador, [&despertador, &esgotado] {
        esgotado = true;
        despertador.acordar();
    });

    // A printer may send status bytes back. Nothing here reads them: they are dropped as they
    // come, a few KiB at a time, instead of piling up in the socket without bound.
    constexpr qint64 bloco = 4096;
    socket.setReadBufferSize(bloco);
    QObject::connect(&socket, &QIODevice::readyRead, &despertador, [&socket] {
        char descarte[bloco];
        while (socket.read(descarte, bloco) > 0) {
        }
    });

    limite.start(m_limiteConexao);
    socket.connectToHost(host, porta);
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.error() == QAbstractSocket::UnknownSocketError && !esgotado) {
        co_await qCoro(&despertador, &Despertador::acordou);
    }
    limite.stop();
    if (socket.state() != QAbstractSocket::ConnectedState) {
        const auto erro = socket.error();
        const QString texto = socket.errorString();
        socket.abort();
        if (erro == QAbstractSocket::UnknownSocketError) {
            // Our own limit ran out before the system gave up.
            std::rethrow_exception(mapearErroSocket(QAbstractSocket::SocketTimeoutError, texto));
        }
        std::rethrow_exception(mapearErroSocket(erro, texto));
    }

    // One limit for the sending and the closing: a printer that stops reading keeps both
    // waiting.
    esgotado = false;
    limite.start(m_limiteEnvio);
    socket.write(bytes);
    while (escritos < bytes.size() && socket.state() == QAbstractSocket::ConnectedState &&
           !esgotado) {
        co_await qCoro(&despertador, &Despertador::acordou);
    }
    if (esgotado) {
        socket.abort();
        std::rethrow_exception(mapearErroSocket(QAbstractSocket::SocketTimeoutError, {}));
    }
    if (escritos < bytes.size()) {
        // The printer went away before taking everything.
        const auto erro = socket.error();
        const QString texto = socket.errorString();
        socket.abort();
        std::rethrow_exception(mapearErroSocket(erro, texto));
    }

    socket.disconnectFromHost();
    while (socket.state() != QAbstractSocket::UnconnectedState && !esgotado) {
        co_await qCoro(&despertador, &Despertador::acordou);
    }
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        socket.abort();
        std::rethrow_exception(mapearErroSocket(QAbstractSocket::SocketTimeoutError, {}));
    }
}

QCoro::Task<QList<PrinterDevice>> PrinterNetwork::getPrintersDevices() {
    co_return QList<PrinterDevice>{};
}
