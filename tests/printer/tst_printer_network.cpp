#include "printer/printer_exception.h"
#include "printer/printer_network.h"
#include "support/coro_test.h"
#include "support/impressora_captura.h"
#include "support/ouvinte_lotado.h"
#include "utils/erro_sistema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A loopback port where nothing listens: bound, never listened, then closed.
quint16 portaFechada() {
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost)) {
        return 0;
    }
    const quint16 porta = servidor.serverPort();
    servidor.close();
    return porta;
}

// A printer that takes the connection and never reads from it: the system completes the
// connection in the listen queue and nobody ever accepts it, so what is sent only fills the
// buffers.
class OuvinteSemLeitura {
public:
    OuvinteSemLeitura() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof(endereco);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&endereco), tamanho);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
        porta = ntohs(endereco.sin_port);
    }
    ~OuvinteSemLeitura() { ::close(m_fd); }
    OuvinteSemLeitura(const OuvinteSemLeitura &) = delete;
    OuvinteSemLeitura &operator=(const OuvinteSemLeitura &) = delete;

    quint16 porta = 0;

private:
    int m_fd = -1;
};

struct Falha {
    QString tipo;
    QString mensagem;
};

// Runs a print and gives the class and message of its error ("" when it succeeded).
Falha falhaDe(PrinterNetwork &impressora, PrintParams params) {
    const std::exception_ptr erro = CoroTest::executar(impressora.print(std::move(params)));
    if (!erro) {
        return {};
    }
    try {
        std::rethrow_exception(erro);
    } catch (const PrinterCommunicationErrorException &e) {
        return {QStringLiteral("PrinterCommunicationErrorException"), e.message()};
    } catch (const PrinterException &e) {
        return {QStringLiteral("PrinterException"), e.message()};
    } catch (const AppException &e) {
        return {QStringLiteral("AppException"), e.message()};
    }
}

const QString semComunicacao =
    QStringLiteral("Não foi possível realizar a comunicação com a impressora.");
const QString formatoIncorreto = QStringLiteral("O IP da impressora não está no formato correto.");
const QString recusou =
    QStringLiteral("A impressora recusou a comunicação. Verifique o IP configurado.");
const QString tempoLimite =
    QStringLiteral("O tempo limite de conexão foi alcançado. Verifique a sua impressora.");

QString comSufixo(const QString &mensagem, const QString &conexao) {
    return mensagem + QStringLiteral("\nIP configurado: \"") + conexao + QLatin1Char('"');
}

} // namespace

class TstPrinterNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesChegamIntactos_data();
    void bytesChegamIntactos();
    void errosComSufixo_data();
    void errosComSufixo();
    void semTextoDeConexao();
    void tempoLimiteDeConexao();
    void impressoraNaoLe();
    void impressoraFechaAntesDoFim();
    void impressoraQueNaoParaDeFalar();
    void mapeamentoDosErrosDeSocket_data();
    void mapeamentoDosErrosDeSocket();
    void naoListaDispositivos();
};

void TstPrinterNetwork::bytesChegamIntactos_data() {
    QTest::addColumn<QString>("formato");
    QTest::addColumn<int>("tamanho");
    QTest::newRow("ticket") << QStringLiteral("127.0.0.1:%1") << 9000;
    QTest::newRow("espacos em volta dos dois pontos") << QStringLiteral(" 127.0.0.1 : %1 ") << 64;
    QTest::newRow("nome do host") << QStringLiteral("localhost:%1") << 10;
    // More than the socket buffers hold: the print must wait until everything left.
    QTest::newRow("buffer grande") << QStringLiteral("127.0.0.1:%1") << 4 * 1024 * 1024;
}

void TstPrinterNetwork::bytesChegamIntactos() {
    QFETCH(QString, formato);
    QFETCH(int, tamanho);
    ImpressoraCaptura captura;
    QByteArray bytes(tamanho, '\0');
    for (int i = 0; i < tamanho; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    }
    PrinterNetwork impressora;
    const auto erro = CoroTest::executar(
        impressora.print(PrintParams{formato.arg(captura.porta()), bytes, true}));
    QVERIFY(!erro);
    QTRY_COMPARE(captura.encerradas, 1);
    QCOMPARE(captura.conexoes, 1);
    QCOMPARE(captura.recebido.size(), bytes.size());
    QVERIFY(captura.recebido == bytes);
}

void TstPrinterNetwork::errosComSufixo_data() {
    QTest::addColumn<QString>("conexao");
    QTest::addColumn<QString>("mensagem");
    const QString fechada = QStringLiteral("127.0.0.1:%1").arg(portaFechada());
    QTest::newRow("sem dois pontos") << QStringLiteral("127.0.0.1") << semComunicacao;
    QTest::newRow("texto vazio") << QString() << semComunicacao;
    QTest::newRow("host vazio") << QStringLiteral(" :9100") << formatoIncorreto;
    QTest::newRow("porta nao numerica") << QStringLiteral("127.0.0.1:abc") << formatoIncorreto;
    QTest::newRow("porta vazia") << QStringLiteral("127.0.0.1:") << formatoIncorreto;
    QTest::newRow("porta acima de 65535") << QStringLiteral("127.0.0.1:70000") << formatoIncorreto;
    QTest::newRow("porta zero") << QStringLiteral("127.0.0.1:0") << formatoIncorreto;
    QTest::newRow("nada escutando") << fechada << recusou;
    // Addresses that would need a name lookup are left to the mapping table: the tests send
    // nothing beyond this machine, not even a DNS query.
}

// Every transport error becomes a plain PrinterException ending with the configured text.
void TstPrinterNetwork::errosComSufixo() {
    QFETCH(QString, conexao);
    QFETCH(QString, mensagem);
    PrinterNetwork impressora;
    const Falha falha = falhaDe(impressora, PrintParams{conexao, QByteArray("x"), true});
    QCOMPARE(falha.tipo, QStringLiteral("PrinterException"));
    QCOMPARE(falha.mensagem, comSufixo(mensagem, conexao));
}

void TstPrinterNetwork::semTextoDeConexao() {
    PrinterNetwork impressora;
    const Falha falha = falhaDe(impressora, PrintParams{std::nullopt, QByteArray("x"), true});
    QCOMPARE(falha.tipo, QStringLiteral("PrinterException"));
    QCOMPARE(falha.mensagem,
             comSufixo(QStringLiteral("O IP da impressora não foi informado."), QString()));
}

// The limit is injected: the production value stays 8 s.
void TstPrinterNetwork::tempoLimiteDeConexao() {
    QCOMPARE(PrinterNetwork::limiteConexaoPadrao, 8000ms);
    OuvinteLotado ouvinte;
    QVERIFY(ouvinte.porta != 0);
    const QString conexao = QStringLiteral("127.0.0.1:%1").arg(ouvinte.porta);
    PrinterNetwork impressora(400ms);
    QElapsedTimer relogio;
    relogio.start();
    const Falha falha = falhaDe(impressora, PrintParams{conexao, QByteArray("x"), true});
    const qint64 decorrido = relogio.elapsed();
    QCOMPARE(falha.tipo, QStringLiteral("PrinterException"));
    QCOMPARE(falha.mensagem, comSufixo(tempoLimite, conexao));
    QVERIFY2(decorrido >= 380 && decorrido < 5000, qPrintable(QString::number(decorrido)));
}

// Connected, the printer stops reading: a ticket larger than the socket buffers never leaves,
// and the print ends at the sending limit with the time-out text (both limits are injected; the
// production values stay within 30 s).
void TstPrinterNetwork::impressoraNaoLe() {
    QVERIFY(PrinterNetwork::limiteConexaoPadrao <= 30s);
    QVERIFY(PrinterNetwork::limiteEnvioPadrao <= 30s);
    OuvinteSemLeitura ouvinte;
    QVERIFY(ouvinte.porta != 0);
    const QString conexao = QStringLiteral("127.0.0.1:%1").arg(ouvinte.porta);
    PrinterNetwork impressora(2000ms, 500ms);
    // Far more than the loopback buffers of the two ends hold.
    const QByteArray bytes(16 * 1024 * 1024, 'x');
    QElapsedTimer relogio;
    relogio.start();
    const Falha falha = falhaDe(impressora, PrintParams{conexao, bytes, true});
    const qint64 decorrido = relogio.elapsed();
    QCOMPARE(falha.tipo, QStringLiteral("PrinterException"));
    QCOMPARE(falha.mensagem, comSufixo(tempoLimite, conexao));
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(decorrido >= 475 && decorrido < 5000, qPrintable(QString::number(decorrido)));
}

// A printer that takes the connection, reads the start of the ticket and closes: what it had not
// taken never printed, so the print failed, even though Qt drops the bytes it still held and its
// write buffer looks empty.
void TstPrinterNetwork::impressoraFechaAntesDoFim() {
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof(endereco);
    QCOMPARE(::bind(escuta, reinterpret_cast<sockaddr *>(&endereco), tamanho), 0);
    QCOMPARE(::listen(escuta, 1), 0);
    ::getsockname(escuta, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
    std::atomic<qint64> lidos{0};
    std::thread impressora([escuta, &lidos] {
        const int conexao = ::accept(escuta, nullptr, nullptr);
        if (conexao < 0) {
            return;
        }
        char bloco[4096];
        while (lidos < 64 * 1024) {
            const ssize_t n = ::recv(conexao, bloco, sizeof bloco, 0);
            if (n <= 0) {
                break;
            }
            lidos += n;
        }
        ::close(conexao);
    });
    const QString conexao = QStringLiteral("127.0.0.1:%1").arg(ntohs(endereco.sin_port));
    PrinterNetwork rede(2000ms, 5000ms);
    // Far more than the loopback buffers hold: Qt still has most of it when the printer closes.
    const QByteArray bytes(16 * 1024 * 1024, 'x');
    const Falha falha = falhaDe(rede, PrintParams{conexao, bytes, true});
    impressora.join();
    ::close(escuta);
    QVERIFY(lidos < bytes.size());
    QVERIFY2(!falha.tipo.isEmpty(), "a ticket cut off by the printer counted as printed");
    // Told in the station's words.
    QVERIFY2(falha.mensagem.contains(QStringLiteral("encerrou a conexão")),
             qPrintable(falha.mensagem));
}

// A printer that never reads the ticket and sends bytes back without pause, on a thread of its
// own (up to 768 MiB, or until the connection is closed).
class ImpressoraFaladora {
public:
    ImpressoraFaladora() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof(endereco);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&endereco), tamanho);
        ::listen(m_fd, 1);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
        porta = ntohs(endereco.sin_port);
        m_thread = std::thread([this] {
            const int conexao = ::accept(m_fd, nullptr, nullptr);
            if (conexao < 0) {
                return;
            }
            const std::vector<char> bloco(1024 * 1024, 'S');
            while (enviados < 768LL * 1024 * 1024 && !m_parar) {
                const ssize_t n = ::send(conexao, bloco.data(), bloco.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                enviados += n;
            }
            // Quiet from here, and still not reading, until the test ends.
            while (!m_parar) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::close(conexao);
        });
    }
    ~ImpressoraFaladora() {
        m_parar = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }

    quint16 porta = 0;
    std::atomic<qint64> enviados{0};

private:
    int m_fd = -1;
    std::atomic<bool> m_parar{false};
    std::thread m_thread;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sobASan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sobASan = true;
#else
constexpr bool sobASan = false;
#endif
#else
constexpr bool sobASan = false;
#endif

// Peak resident memory of this process since the last reset, in KiB; -1 when unknown.
qint64 picoMemoria() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &linha : status.readAll().split('\n')) {
        if (linha.startsWith("VmHWM:")) {
            return linha.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// What a printer sends back is dropped as it comes: a printer that talks without pause while
// the ticket waits does not fill this process's memory.
void TstPrinterNetwork::impressoraQueNaoParaDeFalar() {
    const QByteArray bytes(32 * 1024 * 1024, 'x');
    QFile limpar(QStringLiteral("/proc/self/clear_refs"));
    const bool zerado = limpar.open(QIODevice::WriteOnly) && limpar.write("5") == 1;
    limpar.close();
    const qint64 antes = picoMemoria();
    Falha falha;
    qint64 enviados = 0;
    {
        ImpressoraFaladora impressora;
        QVERIFY(impressora.porta != 0);
        const QString conexao = QStringLiteral("127.0.0.1:%1").arg(impressora.porta);
        PrinterNetwork transporte(2000ms, 1500ms);
        falha = falhaDe(transporte, PrintParams{conexao, bytes, true});
        QCOMPARE(falha.mensagem, comSufixo(tempoLimite, conexao));
        enviados = impressora.enviados;
    }
    const qint64 depois = picoMemoria();
    // It did talk, far beyond what the socket buffers hold.
    QVERIFY2(enviados > 16LL * 1024 * 1024, qPrintable(QString::number(enviados)));
    if (sobASan) {
        QSKIP("ASan keeps freed memory in quarantine: the peak says nothing here");
    }
    if (!zerado || antes < 0) {
        QSKIP("no /proc peak memory to reset here");
    }
    // The ticket itself is held twice at most (the caller's and the socket's copy).
    QVERIFY2(depois - antes < 128 * 1024,
             qPrintable(QStringLiteral("%1 KiB -> %2 KiB").arg(antes).arg(depois)));
}

void TstPrinterNetwork::mapeamentoDosErrosDeSocket_data() {
    QTest::addColumn<int>("erro");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("host nao encontrado")
        << int(QAbstractSocket::HostNotFoundError) << QStringLiteral("Host not found")
        << QStringLiteral("PrinterCommunicationErrorException") << semComunicacao;
    QTest::newRow("recusada") << int(QAbstractSocket::ConnectionRefusedError)
                              << QStringLiteral("Connection refused")
                              << QStringLiteral("PrinterException") << recusou;
    QTest::newRow("tempo esgotado")
        << int(QAbstractSocket::SocketTimeoutError) << QStringLiteral("Socket operation timed out")
        << QStringLiteral("PrinterException") << tempoLimite;
    QTest::newRow("rede inalcancavel")
        << int(QAbstractSocket::NetworkError) << QStringLiteral("Network unreachable")
        << QStringLiteral("PrinterCommunicationErrorException") << semComunicacao;
    QTest::newRow("sem rota") << int(QAbstractSocket::NetworkError)
                              << QStringLiteral("No route to host")
                              << QStringLiteral("PrinterCommunicationErrorException")
                              << semComunicacao;
    QTest::newRow("texto timed out")
        << int(QAbstractSocket::NetworkError) << QStringLiteral("Connection Timed Out")
        << QStringLiteral("PrinterException") << tempoLimite;
    QTest::newRow("outro erro em português")
        << int(QAbstractSocket::RemoteHostClosedError)
        << QStringLiteral("The remote host closed the connection")
        << QStringLiteral("SocketException")
        << ErroSistema::socket(QAbstractSocket::RemoteHostClosedError,
                               QStringLiteral("a impressora"));
}

void TstPrinterNetwork::mapeamentoDosErrosDeSocket() {
    QFETCH(int, erro);
    QFETCH(QString, texto);
    QFETCH(QString, tipo);
    QFETCH(QString, mensagem);
    const auto mapeado =
        PrinterNetwork::mapearErroSocket(static_cast<QAbstractSocket::SocketError>(erro), texto);
    QVERIFY(mapeado);
    try {
        std::rethrow_exception(mapeado);
    } catch (const PrinterCommunicationErrorException &e) {
        QCOMPARE(QStringLiteral("PrinterCommunicationErrorException"), tipo);
        QCOMPARE(e.message(), mensagem);
    } catch (const PrinterException &e) {
        QCOMPARE(QStringLiteral("PrinterException"), tipo);
        QCOMPARE(e.message(), mensagem);
        QCOMPARE(e.toString(), mensagem);
    } catch (const SocketException &e) {
        QCOMPARE(QStringLiteral("SocketException"), tipo);
        QCOMPARE(e.message(), mensagem);
    }
}

void TstPrinterNetwork::naoListaDispositivos() {
    PrinterNetwork impressora;
    const auto lista = CoroTest::resultado(impressora.getPrintersDevices());
    QVERIFY(lista.has_value());
    QVERIFY(lista->isEmpty());
}

QTEST_GUILESS_MAIN(TstPrinterNetwork)
#include "tst_printer_network.moc"
