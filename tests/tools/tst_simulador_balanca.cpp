/*
 * Tests a simulated scale by talking to it over a real serial-style path, as a weighing program
 * would. A test sets weight, format and fault options on the simulator, switches it on, opens the
 * path it publishes, writes a request byte and compares the bytes that come back. Simulator and
 * reader share one thread, so waiting or reading here must also run the Qt event loop, or the
 * simulator could not answer. Timing is judged from the arrival times noted by the reader, and the
 * number of writes from the simulator's own signal. The last tests drive the same settings through
 * text commands.
 */
#include "simulador_balanca/simulador_balanca.h"

#include "scale/dispositivo_serial.h"
#include "scale/serial_plugin.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Formato = SimuladorBalanca::Formato;
using Condicao = SimuladorBalanca::Condicao;

// Makes the two enums usable as QVariant values, which is how QTest stores data columns and how
// QFETCH reads them back. The macro specialises a Qt template, so it has to stay at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(SimuladorBalanca::Formato)
Q_DECLARE_METATYPE(SimuladorBalanca::Condicao)

namespace {

// The program on the other end of the line: opens the slave side with plain termios and reads
// while the simulator (same thread) keeps running on the event loop.
class Porta {
public:
    explicit Porta(const QString &caminho) {
        // O_NONBLOCK keeps a read from stopping the thread that also runs the simulator. O_NOCTTY
        // keeps the terminal from becoming the controlling terminal of the test process.
        m_fd = ::open(caminho.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            // Raw mode is needed for the frames to pass unchanged. With usual terminal settings,
            // input would wait for a line end, \r would become \n, 0x03 would act as the interrupt
            // key, and echo would send the answers back to the simulator.
            termios modo{};
            ::tcgetattr(m_fd, &modo);
            ::cfmakeraw(&modo);
            ::tcsetattr(m_fd, TCSANOW, &modo);
        }
        // Let the simulator notice the connection.
        esperar(60ms);
    }
    ~Porta() { fechar(); }

    bool aberta() const { return m_fd >= 0; }
    // May be called more than once: the descriptor is set to -1 after closing, so the destructor
    // does not close a number that the system may have given to another file by then.
    void fechar() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // True when the whole array went out in a single write. A short write counts as failure, as
    // does the -1 of an error, so callers wrap it in QVERIFY.
    bool escrever(const QByteArray &bytes) {
        return ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // Reads until `quantidade` bytes or `limite`. Each read's arrival time (ms since the call) is
    // kept in `instantes`; `fim` tells whether the line reported end of file or an error.
    QByteArray lerAte(qsizetype quantidade, std::chrono::milliseconds limite) {
        QByteArray lidos;
        // Results of the previous read are dropped here, so a test has to look at `instantes` and
        // `fim` before it reads again.
        instantes.clear();
        fim = false;
        QElapsedTimer relogio;
        relogio.start();
        while (lidos.size() < quantidade && relogio.elapsed() < limite.count()) {
            // Gives the simulator up to 2 ms to take requests and fire its timers, then polls the
            // line for up to 2 ms. These short turns also set how finely arrival times are
            // measured.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 2) <= 0) {
                continue;
            }
            char buffer[512];
            // Takes whatever has arrived, up to 512 bytes, so the result can be longer than
            // `quantidade`. Surplus bytes are kept, which makes an exact comparison in the caller
            // fail instead of hiding them.
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                lidos.append(buffer, n);
                instantes << relogio.elapsed();
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // Zero bytes after a successful poll means the other side hung up, and an errno
                // other than EAGAIN or EINTR is a line error. Both end the read early with what
                // was collected so far.
                fim = true;
                break;
            }
        }
        return lidos;
    }

    // Asks for 1 MiB, far above what these tests send, so the time limit ends the read unless the
    // line closes first. Used to prove silence or to collect a stream.
    QByteArray lerDurante(std::chrono::milliseconds limite) { return lerAte(1 << 20, limite); }

    static void esperar(std::chrono::milliseconds tempo) {
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < tempo.count()) {
            // processEvents returns at once when nothing is pending, so the 1 ms sleep below keeps
            // this loop from spinning at full load while the time runs out.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qSleep(1);
        }
    }

    QList<qint64> instantes;
    bool fim = false;

private:
    int m_fd = -1;
};

// One request byte as an array. Tests that need the other request byte build it from `pedidoEot`
// in the same way.
const QByteArray pedido(1, SimuladorBalanca::pedido);

// Expected frame with 0x02 before and 0x03 after the field. A five-character field gives seven
// bytes, the length that several tests below ask for.
QByteArray toledo(const char *campo) {
    return QByteArray("\x02") + campo + "\x03";
}

// Same start byte, but \r closes the frame, so a six-character field such as 01.250 gives eight
// bytes.
QByteArray toledoCr(const char *campo) {
    return QByteArray("\x02") + campo + "\r";
}

} // namespace

// Each slot builds its own simulator, so settings do not leak from one test or data row into the
// next. Slots ending in _data fill the rows for the slot of the same name.
class TstSimuladorBalanca : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void respondeUmQuadroPorPedido_data();
    void respondeUmQuadroPorPedido();
    void cadaPedidoTemSuaResposta();
    void pedidoEot();
    void silencioso();
    void atraso_data();
    void atraso();
    void pedacos_data();
    void pedacos();
    void quadrosJuntos();
    void desligarDaFimDeArquivoARealPorta();
    void religarComLink();
    void continuaNaCadencia_data();
    void continuaNaCadencia();
    void bytesSemNinguemNaLinhaSePerdem();
    void comandos_data();
    void comandos();
};

// One row per format and condition, with the exact bytes expected. The plain toledo field is grams
// in five digits, so 12.5 kg is 12500; toledo-cr writes kilograms with a point and three decimals,
// so 1.25 is 01.250.
void TstSimuladorBalanca::respondeUmQuadroPorPedido_data() {
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<Condicao>("condicao");
    QTest::addColumn<double>("kg");
    QTest::addColumn<QByteArray>("esperado");

    QTest::newRow("toledo 0.350") << Formato::toledo << Condicao::normal << 0.350
                                  << toledo("00350");
    QTest::newRow("toledo 0.005") << Formato::toledo << Condicao::normal << 0.005
                                  << toledo("00005");
    QTest::newRow("toledo 12.5") << Formato::toledo << Condicao::normal << 12.5 << toledo("12500");
    // 0.3496 kg is 349.6 g, which must round to 350. Cutting off the fraction would give 00349.
    QTest::newRow("toledo arredonda ao grama")
        << Formato::toledo << Condicao::normal << 0.3496 << toledo("00350");
    // The weight of 0.8 is set on purpose: the empty condition must win over it and report zero.
    QTest::newRow("toledo vazio") << Formato::toledo << Condicao::vazio << 0.8 << toledo("00000");
    QTest::newRow("toledo instavel")
        << Formato::toledo << Condicao::instavel << 0.35 << toledo("IIIII");
    QTest::newRow("toledo negativo")
        << Formato::toledo << Condicao::negativo << 0.35 << toledo("NNNNN");
    QTest::newRow("toledo sobrecarga")
        << Formato::toledo << Condicao::sobrecarga << 0.35 << toledo("SSSSS");
    // 100 kg is 100000 g, six digits in a five-digit field. The frame has to turn into the
    // overload text even though the condition is normal.
    QTest::newRow("toledo acima de 99.999")
        << Formato::toledo << Condicao::normal << 100.0 << toledo("SSSSS");
    QTest::newRow("cr 1.250") << Formato::toledoCr << Condicao::normal << 1.25
                              << toledoCr("01.250");
    QTest::newRow("cr 0.350") << Formato::toledoCr << Condicao::normal << 0.35
                              << toledoCr("00.350");
    // 15.005 has no exact binary form, so this row also guards against losing a gram when the
    // value is turned into digits.
    QTest::newRow("cr 15.005") << Formato::toledoCr << Condicao::normal << 15.005
                               << toledoCr("15.005");
    QTest::newRow("cr vazio") << Formato::toledoCr << Condicao::vazio << 2.0 << toledoCr("00.000");
    QTest::newRow("cr instavel") << Formato::toledoCr << Condicao::instavel << 2.0
                                 << toledoCr("IIIIII");
    QTest::newRow("cr negativo") << Formato::toledoCr << Condicao::negativo << 2.0
                                 << toledoCr("NNNNNN");
    QTest::newRow("cr sobrecarga")
        << Formato::toledoCr << Condicao::sobrecarga << 2.0 << toledoCr("SSSSSS");
    QTest::newRow("urano 0.350") << Formato::urano << Condicao::normal << 0.35
                                 << QByteArray("PESO L: 0,350 kg\r\n");
    QTest::newRow("urano 1.234") << Formato::urano << Condicao::normal << 1.234
                                 << QByteArray("PESO L: 1,234 kg\r\n");
    QTest::newRow("urano vazio") << Formato::urano << Condicao::vazio << 1.0
                                 << QByteArray("PESO L: 0,000 kg\r\n");
    // An unstable urano frame has no digits at all, just blanks before the unit, where the toledo
    // formats fill the field with the letter I.
    QTest::newRow("urano instavel")
        << Formato::urano << Condicao::instavel << 1.0 << QByteArray("PESO L:   kg\r\n");
    // The weight is given as positive 0.25 and the condition adds the minus sign. Unlike the
    // toledo rows, the amount stays readable in the frame.
    QTest::newRow("urano negativo")
        << Formato::urano << Condicao::negativo << 0.25 << QByteArray("PESO L: -0,250 kg\r\n");
    QTest::newRow("urano sobrecarga")
        << Formato::urano << Condicao::sobrecarga << 1.0 << QByteArray("PESO L: ----- kg\r\n");
    // The other families' frames.
    QTest::newRow("toledo-kg 1.250")
        << Formato::toledoKg << Condicao::normal << 1.25 << toledo("01.250kg");
    QTest::newRow("elgin 1.006") << Formato::elgin << Condicao::normal << 1.006 << toledo("01.006");
    QTest::newRow("elgin instavel")
        << Formato::elgin << Condicao::instavel << 1.0 << toledo("IIIIII");
    // The field is three groups of six digits: 001250 is the weight in grams, then 002990, then
    // 003738, which equals 1.25 × 2990 = 3737.5 rounded up. In the negative row below, the first
    // group becomes letters and the last one zeros.
    QTest::newRow("filizola 1.250")
        << Formato::filizola << Condicao::normal << 1.25 << toledo("001250002990003738");
    QTest::newRow("filizola negativo")
        << Formato::filizola << Condicao::negativo << 1.0 << toledo("NNNNNN002990000000");
    // The literal is split after \x1b because E is a hex digit and would be read as part of the
    // escape. The length of 22 is given since the text holds a zero byte, where a plain C string
    // would end. Stable weight is marked by the asterisk before PESO, unstable by a blank in its
    // place.
    QTest::newRow("urano-impressora estavel") << Formato::uranoImpressora << Condicao::normal << 5.1
                                              << QByteArray("\x1b"
                                                            "E\x01*PESO: 5,100kg\x1b"
                                                            "E\x00\r\n",
                                                            22);
    QTest::newRow("urano-impressora instavel")
        << Formato::uranoImpressora << Condicao::instavel << 5.1
        << QByteArray("\x1b"
                      "E\x01 PESO: 5,100kg\x1b"
                      "E\x00\r\n",
                      22);
}

void TstSimuladorBalanca::respondeUmQuadroPorPedido() {
    QFETCH(Formato, formato);
    QFETCH(Condicao, condicao);
    QFETCH(double, kg);
    QFETCH(QByteArray, esperado);

    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(kg);
    simulador.setCondicao(condicao);
    QVERIFY2(simulador.ligar(), qPrintable(simulador.erro()));
    Porta porta(simulador.caminhoEscravo());
    QVERIFY(porta.aberta());

    // Nothing is sent before a request.
    QCOMPARE(porta.lerDurante(100ms), QByteArray());
    QVERIFY(porta.escrever(pedido));
    // This read stops as soon as the frame is complete, so the silent 150 ms checked next are what
    // prove that one request brings one frame and nothing after it.
    QCOMPARE(porta.lerAte(esperado.size(), 1s), esperado);
    QCOMPARE(porta.lerDurante(150ms), QByteArray());
    QCOMPARE(simulador.pedidosRecebidos(), 1);
    // The frame shown by quadro() must equal the one sent; other tests rely on this when they take
    // their expected bytes from it.
    QCOMPARE(simulador.quadro(), esperado);
}

// A scale asked with EOT answers that byte only.
void TstSimuladorBalanca::pedidoEot() {
    SimuladorBalanca simulador;
    simulador.setFormato(Formato::urano);
    simulador.setPeso(0.5);
    // executarComando returns an optional error text, so an empty optional means the command was
    // accepted.
    QVERIFY(!simulador.executarComando(QStringLiteral("pedido eot")));
    // A rejected value must leave the EOT setting in force. The steps below would fail if it fell
    // back to the ordinary request byte.
    QVERIFY(simulador.executarComando(QStringLiteral("pedido xyz")));
    QVERIFY2(simulador.ligar(), qPrintable(simulador.erro()));
    Porta porta(simulador.caminhoEscravo());
    QVERIFY(porta.aberta());
    QVERIFY(porta.escrever(pedido));
    QCOMPARE(porta.lerDurante(150ms), QByteArray());
    QVERIFY(porta.escrever(QByteArray(1, SimuladorBalanca::pedidoEot)));
    const QByteArray esperado("PESO L: 0,500 kg\r\n");
    QCOMPARE(porta.lerAte(esperado.size(), 1s), esperado);
    // The first byte sent was not a request for this scale, so it is neither answered nor counted.
    QCOMPARE(simulador.pedidosRecebidos(), 1);
}

void TstSimuladorBalanca::cadaPedidoTemSuaResposta() {
    // No format is set here, so the expected toledo frame also pins down the simulator's default
    // format.
    SimuladorBalanca simulador;
    simulador.setPeso(0.42);
    QVERIFY(simulador.ligar());
    Porta porta(simulador.caminhoEscravo());
    // Bytes other than 0x05 are not requests.
    QVERIFY(porta.escrever(QByteArray("\x05x\x05\r\x05", 5)));
    // Five bytes went out in one write, three of them 0x05, so three frames of seven bytes are
    // due.
    const QByteArray tres = toledo("00420").repeated(3);
    // Asking for 22 bytes where 21 are expected keeps the read going for the full 400 ms, so a
    // fourth answer would show up in the comparison.
    QCOMPARE(porta.lerAte(tres.size() + 1, 400ms), tres);
    QCOMPARE(simulador.pedidosRecebidos(), 3);
}

void TstSimuladorBalanca::silencioso() {
    SimuladorBalanca simulador;
    simulador.setPeso(0.42);
    simulador.setSilencioso(true);
    QVERIFY(simulador.ligar());
    Porta porta(simulador.caminhoEscravo());
    QVERIFY(porta.escrever(pedido));
    QCOMPARE(porta.lerDurante(300ms), QByteArray());
    // The request is counted although no answer was sent, which lets a test tell a silent scale
    // from a request that got lost.
    QCOMPARE(simulador.pedidosRecebidos(), 1);

    // The switch takes effect while the simulator is on and the port stays open; no reconnect is
    // needed.
    simulador.setSilencioso(false);
    QVERIFY(porta.escrever(pedido));
    QCOMPARE(porta.lerAte(7, 1s), toledo("00420"));
}

void TstSimuladorBalanca::atraso_data() {
    QTest::addColumn<int>("atrasoMs");
    QTest::newRow("sem atraso") << 0;
    QTest::newRow("150 ms") << 150;
    QTest::newRow("400 ms") << 400;
}

void TstSimuladorBalanca::atraso() {
    QFETCH(int, atrasoMs);
    SimuladorBalanca simulador;
    simulador.setPeso(1.0);
    simulador.setAtraso(atrasoMs);
    QVERIFY(simulador.ligar());
    Porta porta(simulador.caminhoEscravo());
    QVERIFY(porta.escrever(pedido));
    // A mismatch here leaves the test at once, so `instantes` has at least one entry when first()
    // is called on it below.
    QCOMPARE(porta.lerAte(7, 2s), toledo("01000"));
    // For 150 ms the first byte must arrive from 145 ms up to just under 270 ms after the read
    // began. The small margin below allows for timer rounding, the larger one above for a busy
    // machine.
    QVERIFY2(porta.instantes.first() >= atrasoMs - 5,
             qPrintable(QString::number(porta.instantes.first())));
    QVERIFY2(porta.instantes.first() < atrasoMs + 120,
             qPrintable(QString::number(porta.instantes.first())));
}

void TstSimuladorBalanca::pedacos_data() {
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<int>("pedacos");
    QTest::addColumn<int>("intervaloMs");
    QTest::newRow("toledo em 2") << Formato::toledo << 2 << 80;
    QTest::newRow("toledo em 3") << Formato::toledo << 3 << 60;
    QTest::newRow("cr em 8 (mais pedaços que bytes)") << Formato::toledoCr << 8 << 30;
    QTest::newRow("urano em 4") << Formato::urano << 4 << 50;
}

void TstSimuladorBalanca::pedacos() {
    QFETCH(Formato, formato);
    QFETCH(int, pedacos);
    QFETCH(int, intervaloMs);
    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(0.735);
    simulador.setPedacos(pedacos, intervaloMs);
    QVERIFY(simulador.ligar());
    // Taken after the settings are made, so it is the frame the request should bring, whatever the
    // format of the row.
    const QByteArray esperado = simulador.quadro();
    // A frame cannot be cut into more pieces than it has bytes. A toledo frame of 7 bytes in 3
    // pieces gives 3 writes.
    const int partes = qMin<int>(pedacos, static_cast<int>(esperado.size()));
    // The spy exists before the request is written, so the first piece is recorded as well.
    QSignalSpy escritas(&simulador, &SimuladorBalanca::bytesEnviados);

    Porta porta(simulador.caminhoEscravo());
    QVERIFY(porta.escrever(pedido));
    QCOMPARE(porta.lerAte(esperado.size(), 2s), esperado);
    QCOMPARE(escritas.size(), partes);
    // The signal's first argument holds the bytes of that write. Being shorter than the frame
    // shows that the frame really was split.
    QVERIFY(escritas.first().first().toByteArray().size() < esperado.size());
    // The pieces arrive apart: the last one no sooner than (k - 1) gaps after the first.
    QCOMPARE(porta.instantes.size(), partes);
    // For 3 pieces 60 ms apart, the last must come at least 2 × 60 - 10 = 110 ms after the first.
    // The number of read times checked before it also shows that no two pieces were read together.
    QVERIFY2(porta.instantes.last() - porta.instantes.first() >= (partes - 1) * intervaloMs - 10,
             qPrintable(QString::number(porta.instantes.last() - porta.instantes.first())));
}

void TstSimuladorBalanca::quadrosJuntos() {
    SimuladorBalanca simulador;
    simulador.setFormato(Formato::toledo);
    simulador.setPeso(0.35);
    simulador.setQuadrosPorResposta(3);
    QVERIFY(simulador.ligar());
    QSignalSpy escritas(&simulador, &SimuladorBalanca::bytesEnviados);
    Porta porta(simulador.caminhoEscravo());
    QVERIFY(porta.escrever(pedido));
    const QByteArray esperado = toledo("00350").repeated(3);
    // Three frames of seven bytes make 21, and they must arrive without a separator between them.
    QCOMPARE(porta.lerAte(esperado.size(), 1s), esperado);
    // One write carries all the frames.
    QCOMPARE(escritas.size(), 1);
    QCOMPARE(escritas.first().first().toByteArray(), esperado);
}

void TstSimuladorBalanca::desligarDaFimDeArquivoARealPorta() {
    SimuladorBalanca simulador;
    simulador.setPeso(0.2);
    // The delay keeps the answer pending long enough for the test to see the request counted and
    // then switch the simulator off before it is sent.
    simulador.setAtraso(200);
    QVERIFY(simulador.ligar());

    // The scale package's own port, listening, as a monitor in listen mode does.
    auto dispositivo = SerialPlugin::instance().obterDispositivoPelaPlataforma(
        simulador.caminhoEscravo(), std::nullopt);
    QVERIFY(dispositivo->garantirPortaAberta());
    QVERIFY(!CoroTest::executar(dispositivo->configPort(4800, 8, 0, 1)));
    SerialPortStream *stream = dispositivo->serialPortStream();
    // Both spies are attached before listening starts, so neither early data nor an early error
    // can slip past them.
    QSignalSpy chunks(stream, &SerialPortStream::chunk);
    QSignalSpy erros(stream, &SerialPortStream::erro);
    stream->listen();
    dispositivo->write(pedido);
    // Runs the event loop until the request has arrived. Switching off before that would test an
    // idle line instead of a pending answer.
    QTRY_VERIFY(simulador.pedidosRecebidos() == 1);

    // Unplugged while the answer is pending: it never comes, the reader gets an error.
    simulador.desligar();
    QVERIFY(!simulador.ligado());
    QTRY_COMPARE_WITH_TIMEOUT(erros.size(), 1, 2000);
    // Waits longer than the 200 ms answer delay, so a timer that survived the switch-off would
    // have fired before the chunks are counted.
    Porta::esperar(300ms);
    QCOMPARE(chunks.size(), 0);
    dispositivo->portCloseAndDispose();

    // A plain reader sees end of file or an error at once.
    SimuladorBalanca outro;
    QVERIFY(outro.ligar());
    Porta porta(outro.caminhoEscravo());
    outro.desligar();
    QElapsedTimer relogio;
    relogio.start();
    // Asks for a full second, but must come back early because the line is closed: `fim` is set
    // and less than half a second has passed.
    QCOMPARE(porta.lerDurante(1s), QByteArray());
    QVERIFY(porta.fim);
    QVERIFY(relogio.elapsed() < 500);
}

void TstSimuladorBalanca::religarComLink() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("balanca"));

    SimuladorBalanca simulador;
    simulador.setPeso(0.9);
    QVERIFY(simulador.ligar());
    QVERIFY(simulador.definirLink(link));
    QCOMPARE(QFileInfo(link).symLinkTarget(), simulador.caminhoEscravo());
    {
        Porta porta(link);
        QVERIFY(porta.escrever(pedido));
        QCOMPARE(porta.lerAte(7, 1s), toledo("00900"));
    }

    simulador.desligar();
    // Tests for the link itself, because QFileInfo::exists follows links and would report a
    // dangling one as absent.
    QVERIFY(!QFileInfo(link).isSymLink());

    // Created after the first switch-on, so the one signal counted belongs to religar().
    QSignalSpy caminhos(&simulador, &SimuladorBalanca::caminhoAlterado);
    QVERIFY(simulador.religar());
    QCOMPARE(caminhos.size(), 1);
    QCOMPARE(caminhos.first().first().toString(), simulador.caminhoEscravo());
    // The link name stays while the path behind it is the current one, so a program set up with
    // the link needs no change after a reconnect. The weight of 0.9 kg is kept too, as the answer
    // below shows.
    QCOMPARE(QFileInfo(link).symLinkTarget(), simulador.caminhoEscravo());
    Porta porta(link);
    QVERIFY(porta.escrever(pedido));
    QCOMPARE(porta.lerAte(7, 1s), toledo("00900"));

    // Only a symbolic link is ever replaced.
    QFile arquivo(dir.filePath(QStringLiteral("arquivo")));
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    // The target is an ordinary file, so the call must report failure and leave the file in place,
    // which the next check confirms.
    QVERIFY(!simulador.definirLink(arquivo.fileName()));
    QVERIFY(QFileInfo(arquivo.fileName()).isFile());
}

void TstSimuladorBalanca::continuaNaCadencia_data() {
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<int>("intervaloMs");
    QTest::newRow("toledo a cada 100 ms") << Formato::toledo << 100;
    QTest::newRow("urano a cada 250 ms") << Formato::urano << 250;
}

void TstSimuladorBalanca::continuaNaCadencia() {
    QFETCH(Formato, formato);
    QFETCH(int, intervaloMs);
    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(0.61);
    // From here frames leave on a timer without a request, one per interval.
    simulador.setModoContinuo(intervaloMs);
    QVERIFY(simulador.ligar());
    const QByteArray um = simulador.quadro();
    Porta porta(simulador.caminhoEscravo());
    porta.lerDurante(std::chrono::milliseconds(intervaloMs + 20)); // aligns on a frame start

    // A request changes nothing in continuous mode.
    QVERIFY(porta.escrever(pedido));
    // Ten intervals should hold ten frames. One more or less is accepted below, because the window
    // may open or close right beside a frame.
    const int duracao = 10 * intervaloMs;
    const QByteArray recebido = porta.lerDurante(std::chrono::milliseconds(duracao));
    // A remainder would mean a frame cut at the edge of the window or stray bytes. Comparing with
    // repeated copies then checks the content, and an empty result is caught by the count that
    // follows.
    QCOMPARE(recebido.size() % um.size(), 0);
    QCOMPARE(recebido, um.repeated(static_cast<int>(recebido.size() / um.size())));
    const auto quadros = recebido.size() / um.size();
    QVERIFY2(quadros >= 9 && quadros <= 11, qPrintable(QString::number(quadros)));
    // Frames come one by one, roughly one interval apart.
    QCOMPARE(porta.instantes.size(), quadros);
    // At 100 ms a gap must lie strictly between 50 and 150 ms, which rules out both a skipped
    // frame and two sent in a burst.
    for (int i = 1; i < porta.instantes.size(); ++i) {
        const auto gap = porta.instantes[i] - porta.instantes[i - 1];
        QVERIFY2(gap > intervaloMs / 2 && gap < intervaloMs * 3 / 2,
                 qPrintable(QString::number(gap)));
    }
    // The request is still counted in continuous mode, though it brought no extra frame.
    QCOMPARE(simulador.pedidosRecebidos(), 1);
}

void TstSimuladorBalanca::bytesSemNinguemNaLinhaSePerdem() {
    SimuladorBalanca simulador;
    simulador.setPeso(0.61);
    simulador.setModoContinuo(30);
    QVERIFY(simulador.ligar());
    // At 30 ms per frame, about thirteen frames fall due here with nobody connected. Had they been
    // kept, the first read would return far more than the 21 bytes allowed below.
    Porta::esperar(400ms);
    QVERIFY(!simulador.clienteConectado());
    {
        Porta porta(simulador.caminhoEscravo());
        QVERIFY(simulador.clienteConectado());
        // The 60 ms the port waited after opening hold at most three frames, not the 400 ms
        // before it.
        const QByteArray primeiro = porta.lerDurante(5ms);
        QVERIFY2(primeiro.size() <= 3 * 7, qPrintable(QString::number(primeiro.size())));
    }

    // Polled: an answer left unread when the port closes is gone when it opens again.
    simulador.setModoContinuo(0);
    {
        Porta porta(simulador.caminhoEscravo());
        // Empties the line of whatever the continuous mode left behind, so that bytes seen later
        // can only stem from the request below.
        porta.lerDurante(50ms);
        QVERIFY(porta.escrever(pedido));
        // Waits for the request to be taken but does not read the answer, then the block ends and
        // closes the port.
        QTRY_COMPARE(simulador.pedidosRecebidos(), 1);
    }
    // Gives the simulator time to notice that the client has gone before the port is opened again.
    Porta::esperar(100ms);
    QVERIFY(!simulador.clienteConectado());
    Porta porta(simulador.caminhoEscravo());
    QCOMPARE(porta.lerDurante(100ms), QByteArray());
}

// Each row gives the commands to run, the bytes then read from the line and the error of the last
// command, empty when it was accepted.
void TstSimuladorBalanca::comandos_data() {
    QTest::addColumn<QStringList>("linhas");
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<QString>("erro");

    // Splits one text into commands at the bar, so instavel|peso 1.5 runs as two commands in that
    // order.
    const auto linhas = [](const char *texto) { return QString::fromUtf8(texto).split('|'); };
    QTest::newRow("peso") << linhas("peso 0.350") << toledo("00350") << QString();
    // Setting a weight ends the unstable condition, otherwise the answer would still be IIIII.
    QTest::newRow("peso depois de instavel")
        << linhas("instavel|peso 1.5") << toledo("01500") << QString();
    QTest::newRow("vazio") << linhas("peso 1|vazio") << toledo("00000") << QString();
    QTest::newRow("instavel") << linhas("peso 1|instavel") << toledo("IIIII") << QString();
    QTest::newRow("negativo") << linhas("negativo") << toledo("NNNNN") << QString();
    // Written in capitals to show that the command name is accepted in upper case as well.
    QTest::newRow("sobrecarga") << linhas("SOBRECARGA") << toledo("SSSSS") << QString();
    QTest::newRow("formato cr") << linhas("formato toledo-cr|peso 2.25") << toledoCr("02.250")
                                << QString();
    // The weight is set before the format changes and must survive it, so 2.25 is simply written
    // in the new form.
    QTest::newRow("formato urano")
        << linhas("peso 2.25|formato urano") << QByteArray("PESO L: 2,250 kg\r\n") << QString();
    QTest::newRow("quadros") << linhas("peso 0.1|quadros 2") << toledo("00100").repeated(2)
                             << QString();
    QTest::newRow("silencio") << linhas("peso 0.1|silencio on") << QByteArray() << QString();
    QTest::newRow("silencio off") << linhas("peso 0.1|silencio on|silencio off") << toledo("00100")
                                  << QString();
    // The hex digits 02 41 42 43 are the byte 0x02 and the letters ABC. The expected literal is
    // split because A would otherwise continue the \x02 escape.
    QTest::newRow("bytes") << linhas("bytes 02414243")
                           << QByteArray("\x02"
                                         "ABC")
                           << QString();
    // A rejected command leaves the scale as it was: empty.
    const QByteArray vazia = toledo("00000");
    // A line of blanks is neither an error nor a change.
    QTest::newRow("linha vazia") << linhas("   ") << vazia << QString();
    QTest::newRow("peso negativo")
        << linhas("peso -1") << vazia
        << QStringLiteral("peso inválido: informe quilogramas, ex.: peso 0.350");
    QTest::newRow("peso texto") << linhas("peso abc") << vazia
                                << QStringLiteral(
                                       "peso inválido: informe quilogramas, ex.: peso 0.350");
    QTest::newRow("atraso negativo")
        << linhas("atraso -5") << vazia << QStringLiteral("uso incorreto do comando atraso");
    QTest::newRow("pedacos zero") << linhas("pedacos 0") << vazia
                                  << QStringLiteral("uso incorreto do comando pedacos");
    QTest::newRow("formato desconhecido")
        << linhas("formato xyz") << vazia << QStringLiteral("formato desconhecido: xyz");
    // Nothing is expected on the line: the bad digits are not sent, and no request is written
    // after a bytes command.
    QTest::newRow("hex invalido") << linhas("bytes 0g") << QByteArray()
                                  << QStringLiteral("hexadecimal inválido: 0g");
    QTest::newRow("desconhecido") << linhas("tarar 1") << vazia
                                  << QStringLiteral("comando desconhecido: tarar 1");
}

void TstSimuladorBalanca::comandos() {
    QFETCH(QStringList, linhas);
    QFETCH(QByteArray, resposta);
    QFETCH(QString, erro);

    SimuladorBalanca simulador;
    QVERIFY(simulador.ligar());
    // Opened before the commands run, because the bytes command sends straight away and bytes
    // without a reader are lost.
    Porta porta(simulador.caminhoEscravo());
    std::optional<QString> ultimoErro;
    for (const QString &linha : linhas) {
        // Just the result of the last command is kept, so the error column speaks of that one.
        ultimoErro = simulador.executarComando(linha);
    }
    QCOMPARE(ultimoErro.value_or(QString()), erro);
    // A bytes command puts its data on the line by itself. A request after it would add an
    // ordinary frame to the bytes compared below.
    if (!linhas.last().startsWith(QLatin1String("bytes"))) {
        QVERIFY(porta.escrever(pedido));
    }
    QCOMPARE(porta.lerDurante(200ms), resposta);
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstSimuladorBalanca)
#include "tst_simulador_balanca.moc"
