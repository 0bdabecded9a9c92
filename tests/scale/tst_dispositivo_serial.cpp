/*
 * Checks the serial port layer against pseudo-terminals: the test holds the master end and plays
 * the scale, while the code under test opens the slave's path like any serial port. Most tests get
 * an open device from abrir(), take its serialPortStream(), connect an Ouvinte to record chunks
 * and errors, and only then call listen(). Chunks and errors arrive while the test's event loop
 * runs, hence the many QTRY and qWait calls. The SerialPlugin instance and the ErroSistema log
 * handler are shared by the whole process, so a test that replaces one puts the default back.
 */
#include "support/plugin_registro.h"
#include "support/pseudo_terminal.h"

#include "scale/balanca_config.h"
#include "scale/balanca_exception.h"
#include "scale/dispositivo_serial.h"
#include "scale/porta_serial_backend.h"
#include "scale/serial_plugin.h"
#include "support/coro_test.h"
#include "utils/erro_sistema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The whole text of the time-limit error, as both time-limit tests expect it.
const QString mensagemTempoLimite = QStringLiteral("Não foi possível obter o peso da balança.");

// Every byte value, so that any line processing left on (echo, CR/LF mapping, XON/XOFF,
// signals, end-of-file) shows up as a difference.
QByteArray todosOsBytes() {
    QByteArray bytes;
    // The counter is an int: an unsigned char wraps from 255 to 0 and would never end the loop.
    for (int i = 0; i < 256; ++i) {
        bytes.append(static_cast<char>(i));
    }
    return bytes;
}

// Records what a stream delivers, with the time of each error since `relogio` started.
struct Ouvinte {
    // The chunks joined together. Where one chunk ends and the next begins depends on timing, so
    // tests compare this and not the single pieces.
    QByteArray recebido;
    int chunks = 0;
    QList<std::exception_ptr> erros;
    // Runs parallel to erros: entry i is the time in milliseconds of error i.
    QList<qint64> instantesErro;
    QElapsedTimer relogio;

    // Call it before listen(), so that nothing is missed. The slots keep a pointer to this object,
    // so it must stay where it is while the stream can still deliver. With the stream as context,
    // the connections end when the stream is destroyed.
    void ligar(SerialPortStream *stream) {
        relogio.start();
        QObject::connect(stream, &SerialPortStream::chunk, stream, [this](const QByteArray &b) {
            recebido += b;
            ++chunks;
        });
        QObject::connect(stream, &SerialPortStream::erro, stream,
                         [this](const std::exception_ptr &e) {
                             erros << e;
                             instantesErro << relogio.elapsed();
                         });
    }
};

// Returns null when the port does not open, so callers check the pointer before using it. Without
// timeoutMillis the stream has no time limit.
std::unique_ptr<IDispositivoSerial> abrir(const PseudoTerminal &pty,
                                          std::optional<int> timeoutMillis = std::nullopt) {
    auto dispositivo = SerialPlugin::instance().obterDispositivoPelaPlataforma(pty.caminhoEscravo(),
                                                                               timeoutMillis);
    if (!dispositivo->garantirPortaAberta()) {
        return nullptr;
    }
    return dispositivo;
}

// A symbolic link at `link` to `alvo`, replacing a link already there.
bool apontar(const QString &link, const QString &alvo) {
    // QFile::link() refuses a name already taken. Removing a link leaves its target alone, and the
    // result is ignored because there may be nothing to remove.
    QFile::remove(link);
    // Creates folders such as by-id first; mkpath() also succeeds when they exist.
    return QDir().mkpath(QFileInfo(link).path()) && QFile::link(alvo, link);
}

// Whether the device check finds the device behind `fd` gone; the error's code in `codigo`.
bool dispositivoSumiu(int fd, int *codigo = nullptr) {
    try {
        // The check reports by throwing: a plain return means the device is there. Only
        // SerialPortException counts as gone; any other exception goes on and fails the test.
        scale_detail::verificarDispositivoPresente(fd);
        return false;
    } catch (const SerialPortException &e) {
        // The code is written only when the device is gone; otherwise the caller's variable keeps
        // its value.
        if (codigo != nullptr) {
            *codigo = e.codigo();
        }
        return true;
    }
}

} // namespace

class TstDispositivoSerial : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void portaInexistenteNaoDisponivel_data();
    void portaInexistenteNaoDisponivel();
    void listarPortasNaoFalha();
    void instanciaSubstituivel();
    void nomesEstaveis_data();
    void nomesEstaveis();
    void dispositivoAusente_data();
    void dispositivoAusente();
    void linkTrocadoMantemAPortaAberta();
    void aberturaEFechamento();
    void configuraEIdaEVolta_data();
    void configuraEIdaEVolta();
    void configPortRejeita_data();
    void configPortRejeita();
    void leituraSemDadosEFlush();
    void linkSimbolicoParaPseudoTerminal();
    void streamExigePortaAberta();
    void streamEntregaChunks_data();
    void streamEntregaChunks();
    void pausaRetomaECancela();
    void tempoLimiteSemChunks();
    void tempoLimiteReiniciaACadaChunk();
    void desconectarEntregaErro();
    void destruirDispositivoOuvindo();
    void closeEncerraStream();
};

void TstDispositivoSerial::portaInexistenteNaoDisponivel_data() {
    QTest::addColumn<QString>("porta");
    QTest::newRow("caminho") << "/dev/ttyNAOEXISTE";
    QTest::newRow("windows") << "COM99";
    // An empty name must end as an unavailable port like the others, not as an exception.
    QTest::newRow("vazio") << "";
}

void TstDispositivoSerial::portaInexistenteNaoDisponivel() {
    QFETCH(QString, porta);
    // Null brings the default plugin back, whatever an earlier test installed.
    SerialPlugin::setInstance(nullptr);
    auto dispositivo = SerialPlugin::instance().obterDispositivoPelaPlataforma(porta, 1000);
    QCOMPARE(dispositivo->porta(), porta);
    // Starts as true, so the false checked below can only come from the call.
    bool disponivel = true;
    QVERIFY_THROWS_NO_EXCEPTION(disponivel = dispositivo->garantirPortaAberta());
    QVERIFY(!disponivel);
    QVERIFY(!dispositivo->isOpen());
    QVERIFY_THROWS_EXCEPTION(BalancaException, dispositivo->serialPortStream());
    // Closing must also be harmless for a port that never opened.
    QVERIFY_THROWS_NO_EXCEPTION(dispositivo->portCloseAndDispose());
}

void TstDispositivoSerial::listarPortasNaoFalha() {
    SerialPluginImpl plugin;
    QStringList portas;
    // The machine may have no serial port at all, so an empty list passes; only an exception or an
    // empty name fails.
    QVERIFY_THROWS_NO_EXCEPTION(portas = plugin.listarPortasDisponiveis());
    for (const QString &porta : portas) {
        QVERIFY(!porta.isEmpty());
    }
}

void TstDispositivoSerial::instanciaSubstituivel() {
    // Lists one made-up port, so its answer cannot be mistaken for the machine's real list.
    class PluginFixo : public SerialPlugin {
    public:
        QStringList listarPortasDisponiveis() override { return {QStringLiteral("/dev/pts/77")}; }
        std::unique_ptr<IDispositivoSerial>
        obterDispositivoPelaPlataforma(const QString &porta, std::optional<int> t) override {
            return std::make_unique<DispositivoSerial>(porta, t);
        }
    };
    // The plugin is handed over and owned by SerialPlugin from here on.
    SerialPlugin::setInstance(std::make_unique<PluginFixo>());
    QCOMPARE(SerialPlugin::instance().listarPortasDisponiveis(), QStringList{"/dev/pts/77"});
    // Two calls must give the same object, not a new plugin each time.
    QCOMPARE(&SerialPlugin::instance(), &SerialPlugin::instance());

    // Puts the default back for the tests that follow, and the cast below shows that null does so.
    SerialPlugin::setInstance(nullptr);
    QVERIFY(dynamic_cast<SerialPluginImpl *>(&SerialPlugin::instance()) != nullptr);
}

void TstDispositivoSerial::nomesEstaveis_data() {
    // Links as "pasta/nome>alvo": the target is a listed port's index, "fora" (a device the
    // system does not list) or "ausente" (nothing: a broken link).
    QTest::addColumn<QStringList>("links");
    // Per listed port: the stored name, "pasta/nome" of its link or "-" for the system's name.
    QTest::addColumn<QStringList>("esperado");
    QTest::newRow("sem links") << QStringList{} << QStringList{"-", "-", "-"};
    // Both links lead to port 0. The by-path link is created first, yet by-id wins because its
    // folder comes first in the plugin's list.
    QTest::newRow("by-id vence by-path")
        << QStringList{"by-path/pci-0:1>0", "by-id/usb-FTDI_A50285BI-if00-port0>0"}
        << QStringList{"by-id/usb-FTDI_A50285BI-if00-port0", "-", "-"};
    QTest::newRow("só by-path") << QStringList{"by-path/pci-0:2>1"}
                                << QStringList{"-", "by-path/pci-0:2", "-"};
    // The broken by-id link is passed over and takes no port's name; port 2 still gets its by-path
    // link.
    QTest::newRow("link quebrado ignorado")
        << QStringList{"by-id/usb-velho>ausente", "by-path/pci-0:3>2"}
        << QStringList{"-", "-", "by-path/pci-0:3"};
    // The link works, but its target is not a listed port, so it must neither name a port nor add
    // one.
    QTest::newRow("link para porta não listada")
        << QStringList{"by-id/usb-outro>fora"} << QStringList{"-", "-", "-"};
    // usb-b is created before usb-a, so a choice by creation order would give the wrong one.
    QTest::newRow("primeiro pelo nome")
        << QStringList{"by-id/usb-b>1", "by-id/usb-a>1"} << QStringList{"-", "by-id/usb-a", "-"};
    // Links go to ports by target: 0 gets usb-y, 1 gets pci-z and 2 gets usb-x, although usb-x
    // comes first by name.
    QTest::newRow("um link para cada")
        << QStringList{"by-id/usb-x>2", "by-id/usb-y>0", "by-path/pci-z>1"}
        << QStringList{"by-id/usb-y", "by-path/pci-z", "by-id/usb-x"};
}

// Each listed port is named by its first link in the first folder that has one; the system's
// name stays beside it in the label.
void TstDispositivoSerial::nomesEstaveis() {
    QFETCH(QStringList, links);
    QFETCH(QStringList, esperado);
    // The first three are the listed ports; the fourth exists only as the target "fora".
    PseudoTerminal ptys[4];
    for (const PseudoTerminal &pty : ptys) {
        QVERIFY(pty.valido());
    }
    const QStringList sistema{ptys[0].caminhoEscravo(), ptys[1].caminhoEscravo(),
                              ptys[2].caminhoEscravo()};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &link : links) {
        // For example, "by-id/usb-x>2" gives the name by-id/usb-x and the target "2", which
        // becomes the path of the third listed port.
        const QString nome = link.section(QLatin1Char('>'), 0, 0);
        const QString alvo = link.section(QLatin1Char('>'), 1);
        // Nothing is ever created at the path "ausente", so a link to it is broken.
        const QString destino = alvo == QLatin1String("ausente") ? dir.filePath("ausente")
                                : alvo == QLatin1String("fora")  ? ptys[3].caminhoEscravo()
                                                                 : sistema.at(alvo.toInt());
        QVERIFY(apontar(dir.filePath(nome), destino));
    }
    // The order of the folders is the order of preference.
    PluginComPastas plugin(sistema, {dir.filePath("by-id"), dir.filePath("by-path")});
    QList<PortaSerialListada> portas;
    QVERIFY_THROWS_NO_EXCEPTION(portas = plugin.listarPortas());
    QCOMPARE(portas.size(), sistema.size());
    QStringList armazenadas;
    for (int i = 0; i < portas.size(); ++i) {
        const QString porta =
            esperado.at(i) == QLatin1String("-") ? sistema.at(i) : dir.filePath(esperado.at(i));
        QCOMPARE(portas.at(i).porta, porta);
        QCOMPARE(portas.at(i).nomeSistema, sistema.at(i));
        // With the link usb-a on /dev/pts/5 the label is "usb-a (/dev/pts/5)"; a port without a
        // link shows the system's name once.
        QCOMPARE(portas.at(i).rotulo(),
                 porta == sistema.at(i)
                     ? sistema.at(i)
                     : QStringLiteral("%1 (%2)").arg(QFileInfo(porta).fileName(), sistema.at(i)));
        armazenadas << porta;
    }
    // The plain list must hold the stored names, in the same order as the detailed one.
    QCOMPARE(plugin.listarPortasDisponiveis(), armazenadas);
    // The stored name opens the same device.
    const int indice = esperado.indexOf(QRegularExpression(QStringLiteral("^by-")));
    if (indice >= 0) {
        auto dispositivo = plugin.obterDispositivoPelaPlataforma(armazenadas.at(indice), 1000);
        QVERIFY(dispositivo->garantirPortaAberta());
        // Written at the master of the port the link should lead to, so its arrival proves that
        // the name opens that very device.
        QVERIFY(ptys[indice].escrever("7"));
        // read() does not wait for data and returns nothing while the byte is on its way, so it is
        // repeated.
        QTRY_COMPARE(dispositivo->read(), QByteArray("7"));
        dispositivo->portCloseAndDispose();
    }
}

void TstDispositivoSerial::dispositivoAusente_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<bool>("ausente");
    QTest::newRow("presente") << "presente" << false;
    QTest::newRow("pseudo-terminal desligado") << "desligado" << true;
    QTest::newRow("nó removido") << "removido" << true;
    // Changing a link leaves the device behind the open descriptor alone, so both link rows expect
    // it to be present.
    QTest::newRow("link removido") << "linkRemovido" << false;
    QTest::newRow("link apontado para outro") << "linkTrocado" << false;
}

// Only the opened device counts: its node removed or its line hung up, never a link to it.
void TstDispositivoSerial::dispositivoAusente() {
    QFETCH(QString, caso);
    QFETCH(bool, ausente);
    PseudoTerminal pty;
    // Only the target the link moves to in "linkTrocado"; it is never opened itself.
    PseudoTerminal outro;
    QVERIFY(pty.valido() && outro.valido());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("usb-balanca"));
    QVERIFY(apontar(link, pty.caminhoEscravo()));
    // An ordinary file stands for a device node that can be removed while open.
    const QString arquivo = dir.filePath(QStringLiteral("ttyUSB9"));
    {
        // The file only has to exist; it is closed at the end of the block, before the test opens
        // it by descriptor.
        QFile criar(arquivo);
        QVERIFY(criar.open(QIODevice::WriteOnly));
    }
    // The removal case opens the file itself; every other case opens the pseudo-terminal through
    // the link.
    const QByteArray aberto = (caso == QLatin1String("removido") ? arquivo : link).toLocal8Bit();
    // O_NOCTTY keeps the terminal from becoming the process's controlling one, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd = ::open(aberto.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(fd >= 0, aberto.constData());
    // A failed check returns early, so the descriptor is closed by a guard and not by a last line.
    const auto fechar = qScopeGuard([fd] { ::close(fd); });
    // The device must count as present before the change; otherwise a check that always reports it
    // gone would pass the "ausente" rows.
    QVERIFY(!dispositivoSumiu(fd));

    if (caso == QLatin1String("desligado")) {
        pty.desconectar();
    } else if (caso == QLatin1String("removido")) {
        // The descriptor stays open after the removal: the file lives on without a name.
        QVERIFY(QFile::remove(arquivo));
    } else if (caso == QLatin1String("linkRemovido")) {
        QVERIFY(QFile::remove(link));
    } else if (caso == QLatin1String("linkTrocado")) {
        QVERIFY(apontar(link, outro.caminhoEscravo()));
    }
    int codigo = 0;
    QCOMPARE(dispositivoSumiu(fd, &codigo), ausente);
    if (ausente) {
        // EIO is an input/output error and ENODEV a missing device; the test accepts either one
        // for both kinds of loss.
        QVERIFY2(codigo == EIO || codigo == ENODEV, qPrintable(QString::number(codigo)));
    }
}

// The port opened through a stable link keeps its device when the link changes; a hung-up line
// fails the stream, and the same name then opens the device the link points to now (the
// adapter back under another number).
void TstDispositivoSerial::linkTrocadoMantemAPortaAberta() {
    // Held by pointer so that it can be destroyed in the middle of the test, while the second one
    // lives on.
    auto primeiro = std::make_unique<PseudoTerminal>();
    PseudoTerminal segundo;
    QVERIFY(primeiro->valido() && segundo.valido());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("by-id/usb-balanca"));
    QVERIFY(apontar(link, primeiro->caminhoEscravo()));
    // Without a time limit no silence error can occur, so the one error expected later must come
    // from the lost line.
    auto dispositivo = SerialPlugin::instance().obterDispositivoPelaPlataforma(link, std::nullopt);
    QVERIFY(dispositivo->garantirPortaAberta());
    SerialPortStream *stream = dispositivo->serialPortStream();
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();

    QVERIFY(apontar(link, segundo.caminhoEscravo()));
    // Sent before the "1" and to the link's new target. Had the open port followed the link, "2"
    // would be in what was received.
    QVERIFY(segundo.escrever("2"));
    QVERIFY(primeiro->escrever("1"));
    QTRY_COMPARE(ouvinte.recebido, QByteArray("1"));
    QVERIFY(ouvinte.erros.isEmpty());

    QElapsedTimer relogio;
    relogio.start();
    // Destroying the master hangs up the line, like pulling out the adapter.
    primeiro.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ouvinte.erros.size(), 1, 5000);
    const qint64 ate = relogio.elapsed();
    QVERIFY_THROWS_EXCEPTION(SerialPortException, std::rethrow_exception(ouvinte.erros.at(0)));
    QCOMPARE(mensagemDoErro(ouvinte.erros.at(0)),
             ErroSistema::sistema(EIO, QStringLiteral("a porta serial")));
    // Without a time limit the reader looks at least every 500 ms.
    QVERIFY2(ate < 3000, qPrintable(QString::number(ate)));
    dispositivo->portCloseAndDispose();

    // The same name, resolved anew at this opening, now leads to the second pseudo-terminal.
    auto deNovo = SerialPlugin::instance().obterDispositivoPelaPlataforma(link, std::nullopt);
    QVERIFY(deNovo->garantirPortaAberta());
    QVERIFY(segundo.escrever("3"));
    // The "2" sent earlier may still be waiting there and come first, so the pieces are collected
    // until a "3" appears.
    QByteArray lidos;
    QTRY_VERIFY2((lidos += deNovo->read()).contains('3'), lidos.toHex().constData());
    deNovo->portCloseAndDispose();
}

void TstDispositivoSerial::aberturaEFechamento() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo =
        SerialPlugin::instance().obterDispositivoPelaPlataforma(pty.caminhoEscravo(), std::nullopt);
    QVERIFY(!dispositivo->isOpen());
    QVERIFY(dispositivo->garantirPortaAberta());
    QVERIFY(dispositivo->isOpen());
    // On an open port the call just confirms it with true.
    QVERIFY(dispositivo->garantirPortaAberta());
    QVERIFY(dispositivo->close());
    QVERIFY(!dispositivo->isOpen());
    // False means there was nothing to close.
    QVERIFY(!dispositivo->close());
    // After close() the port may be opened again; after portCloseAndDispose() it may not.
    QVERIFY(dispositivo->openReadWrite());
    dispositivo->portCloseAndDispose();
    QVERIFY(!dispositivo->isOpen());
    // No reopening after dispose.
    QVERIFY(!dispositivo->garantirPortaAberta());
}

void TstDispositivoSerial::configuraEIdaEVolta_data() {
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    // From here on the columns hold what the terminal must report, not what is passed to
    // configPort().
    QTest::addColumn<uint>("velocidade");
    QTest::addColumn<uint>("tipoParidade");
    QTest::addColumn<bool>("ignoraParidade");
    QTest::addColumn<bool>("doisStopBits");

    const auto n = [](EnumParity p) { return p.value(); };
    const auto s = [](EnumStopBits b) { return b.value(); };
    // No parity shows as IGNPAR set with neither PARODD nor CMSPAR.
    QTest::newRow("9600 8N1") << 9600 << 8 << n(EnumParity::none) << s(EnumStopBits::one)
                              << uint(B9600) << 0u << true << false;
    // Even parity sets neither flag, just like no parity; only the cleared IGNPAR tells the two
    // apart.
    QTest::newRow("2400 7E1") << 2400 << 7 << n(EnumParity::even) << s(EnumStopBits::one)
                              << uint(B2400) << 0u << false << false;
    QTest::newRow("4800 8O2") << 4800 << 8 << n(EnumParity::odd) << s(EnumStopBits::two)
                              << uint(B4800) << uint(PARODD) << false << true;
    // Mark parity is PARODD together with CMSPAR; space parity, in the next row, is CMSPAR alone.
    QTest::newRow("19200 8 mark 1") << 19200 << 8 << n(EnumParity::mark) << s(EnumStopBits::one)
                                    << uint(B19200) << uint(PARODD | CMSPAR) << false << false;
    QTest::newRow("115200 8 space 2") << 115200 << 8 << n(EnumParity::space) << s(EnumStopBits::two)
                                      << uint(B115200) << uint(CMSPAR) << false << true;
}

void TstDispositivoSerial::configuraEIdaEVolta() {
    QFETCH(int, baudRate);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(uint, velocidade);
    QFETCH(uint, tipoParidade);
    QFETCH(bool, ignoraParidade);
    QFETCH(bool, doisStopBits);

    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);

    QElapsedTimer relogio;
    relogio.start();
    // Runs the coroutine to its end and returns its exception, or null when it succeeded.
    const auto erro = CoroTest::executar(dispositivo->configPort(baudRate, bits, parity, stopBits));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    // configPort() has to include a pause: finishing in under 400 ms fails the test.
    QVERIFY2(relogio.elapsed() >= 400, qPrintable(QString::number(relogio.elapsed())));

    // The master side of a pty reports the terminal settings of the slave. The Linux pty
    // driver forces CS8 and clears PARENB, so the parity shows in PARODD, CMSPAR and IGNPAR.
    termios modo{};
    QCOMPARE(::tcgetattr(pty.master(), &modo), 0);
    QCOMPARE(uint(::cfgetospeed(&modo)), velocidade);
    QCOMPARE(uint(::cfgetispeed(&modo)), velocidade);
    // Masked to these two flags because the pty driver overrides the others; the number of data
    // bits is therefore not compared at all.
    QCOMPARE(uint(modo.c_cflag & (PARODD | CMSPAR)), tipoParidade);
    QCOMPARE((modo.c_iflag & IGNPAR) != 0, ignoraParidade);
    QCOMPARE((modo.c_cflag & CSTOPB) != 0, doisStopBits);

    const QByteArray bytes = todosOsBytes();
    // All 256 values go out and must arrive unchanged, then the same in the other direction, since
    // input and output processing are switched separately.
    dispositivo->write(bytes);
    QCOMPARE(pty.lerAte(bytes.size()), bytes);

    QVERIFY(pty.escrever(bytes));
    // One read() returns only what has already arrived, so all 256 bytes must be waiting before it
    // is called.
    QTRY_COMPARE(dispositivo->bytesAvailable(), int(bytes.size()));
    QCOMPARE(dispositivo->read(), bytes);
    QCOMPARE(dispositivo->bytesAvailable(), 0);
    // Nothing was echoed back to the scale.
    QCOMPARE(pty.lerDurante(50ms), QByteArray());
}

void TstDispositivoSerial::configPortRejeita_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    // The title of each row names the setting that must be refused.
    QTest::newRow("stop bits none (0)") << 8 << 0 << int(EnumStopBits::none);
    QTest::newRow("stop bits onePointFive (3)") << 8 << 0 << int(EnumStopBits::onePointFive);
    QTest::newRow("parity 5") << 8 << 5 << 1;
    QTest::newRow("bits 9") << 9 << 0 << 1;
}

void TstDispositivoSerial::configPortRejeita() {
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);
    // The state before the call, read at the master, to compare with the state after the refusal.
    termios antes{};
    QCOMPARE(::tcgetattr(pty.master(), &antes), 0);

    // If only the bad value were refused and the rest applied, the 4800 would show in the speed
    // compared at the end.
    const auto erro = CoroTest::executar(dispositivo->configPort(4800, bits, parity, stopBits));
    QVERIFY(erro);
    QVERIFY_THROWS_EXCEPTION(SerialPortException, std::rethrow_exception(erro));
    // Said in the station's words; libserialport's own text is the technical detail.
    QVERIFY2(mensagemDoErro(erro).startsWith(QStringLiteral("A porta serial não aceitou a "
                                                            "configuração")),
             qPrintable(mensagemDoErro(erro)));

    // Rejected as a whole: no setting of the call reached the line.
    termios depois{};
    QCOMPARE(::tcgetattr(pty.master(), &depois), 0);
    QCOMPARE(depois.c_cflag, antes.c_cflag);
    QCOMPARE(::cfgetospeed(&depois), ::cfgetospeed(&antes));
}

void TstDispositivoSerial::leituraSemDadosEFlush() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);

    QCOMPARE(dispositivo->bytesAvailable(), 0);
    // With nothing waiting, read() returns an empty array at once; it neither blocks nor throws.
    QCOMPARE(dispositivo->read(), QByteArray());

    // The literal is split because a hex escape takes every hex digit after it: joined, the digits
    // of 00150 would become part of the first escape.
    QVERIFY(pty.escrever("\x02"
                         "00150\x03"));
    // Seven bytes: the start byte, five digits and the end byte. All must have arrived before
    // flush(), or a late one would survive it.
    QTRY_COMPARE(dispositivo->bytesAvailable(), 7);
    dispositivo->flush();
    QCOMPARE(dispositivo->bytesAvailable(), 0);
    QCOMPARE(dispositivo->read(), QByteArray());

    // The port still works after discarding.
    QVERIFY(pty.escrever("ok"));
    QTRY_COMPARE(dispositivo->bytesAvailable(), 2);
    QCOMPARE(dispositivo->read(), QByteArray("ok"));
}

void TstDispositivoSerial::linkSimbolicoParaPseudoTerminal() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("balanca"));
    QVERIFY(QFile::link(pty.caminhoEscravo(), link));

    // Built directly, without the plugin, so the device class itself must be able to open a link.
    DispositivoSerial dispositivo(link, std::nullopt);
    QVERIFY(dispositivo.garantirPortaAberta());
    dispositivo.write("\x05");
    QCOMPARE(pty.lerAte(1), QByteArray("\x05"));
}

void TstDispositivoSerial::streamExigePortaAberta() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo =
        SerialPlugin::instance().obterDispositivoPelaPlataforma(pty.caminhoEscravo(), std::nullopt);
    // The first round asks a port that was never opened, the second one that was opened and closed
    // again.
    for (int vez = 0; vez < 2; ++vez) {
        try {
            dispositivo->serialPortStream();
            // Reached only when no exception came.
            QFAIL("a closed port gave a stream");
        } catch (const BalancaException &e) {
            QCOMPARE(e.message(), QStringLiteral("A porta serial não está aberta"));
        }
        // Second round: opened and closed again.
        QVERIFY(dispositivo->garantirPortaAberta());
        // The port has now given out a stream once; after the close it must not hand that one out
        // again.
        QVERIFY(dispositivo->serialPortStream() != nullptr);
        QVERIFY(dispositivo->close());
    }
}

void TstDispositivoSerial::streamEntregaChunks_data() {
    QTest::addColumn<QList<QByteArray>>("envios");
    QTest::newRow("uma resposta") << QList<QByteArray>{"PESO 001,500 kg\r\n"};
    // One answer in three pieces: the stream passes bytes on as they come and does not put answers
    // together.
    QTest::newRow("resposta cortada") << QList<QByteArray>{"\x02", "001", "50\x03"};
    // The first sending holds two whole answers, and the last is a run of 300 bytes without any
    // framing.
    QTest::newRow("varias respostas") << QList<QByteArray>{"\x02"
                                                           "00150\x03\x02"
                                                           "00152\x03",
                                                           "\x02"
                                                           "00153\x03",
                                                           QByteArray(300, 'x')};
}

void TstDispositivoSerial::streamEntregaChunks() {
    QFETCH(QList<QByteArray>, envios);
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);
    SerialPortStream *stream = dispositivo->serialPortStream();
    // Asking again gives the same stream, so a second caller does not start another one.
    QCOMPARE(dispositivo->serialPortStream(), stream);
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();
    QVERIFY(stream->isListening());

    QByteArray esperado;
    for (const QByteArray &envio : envios) {
        QVERIFY(pty.escrever(envio));
        esperado += envio;
        // Runs the event loop between the sendings, so the reader can deliver them apart; the
        // comparison below holds even if they arrive joined.
        QTest::qWait(30);
    }
    QTRY_COMPARE(ouvinte.recebido, esperado);
    QVERIFY(ouvinte.erros.isEmpty());
    // The exact count depends on timing, so only the lower limit is checked.
    QVERIFY(ouvinte.chunks >= 1);
}

void TstDispositivoSerial::pausaRetomaECancela() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);
    SerialPortStream *stream = dispositivo->serialPortStream();
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();

    QVERIFY(pty.escrever("a"));
    QTRY_COMPARE(ouvinte.recebido, QByteArray("a"));

    stream->pause();
    QVERIFY(stream->isPaused());
    QVERIFY(pty.escrever("b"));
    // Gives a reader that was still running time to deliver the byte by mistake.
    QTest::qWait(200);
    QCOMPARE(ouvinte.recebido, QByteArray("a"));
    // Paused: the reader is gone, the byte waits in the port.
    QCOMPARE(dispositivo->bytesAvailable(), 1);

    stream->resume();
    QVERIFY(stream->isListening());
    // The byte that waited during the pause arrives after the resume, once and in order.
    QTRY_COMPARE(ouvinte.recebido, QByteArray("ab"));

    // Ends the listening but leaves the port open, so the "c" is held back there.
    stream->cancel();
    QVERIFY(!stream->isListening());
    QVERIFY(pty.escrever("c"));
    QTest::qWait(200);
    QCOMPARE(ouvinte.recebido, QByteArray("ab"));

    // A cancelled stream can listen again, and "abc" shows that no byte was lost in between.
    stream->listen();
    QTRY_COMPARE(ouvinte.recebido, QByteArray("abc"));
    QVERIFY(ouvinte.erros.isEmpty());
}

void TstDispositivoSerial::tempoLimiteSemChunks() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty, 1000);
    QVERIFY(dispositivo);
    SerialPortStream *stream = dispositivo->serialPortStream();
    QCOMPARE(stream->timeoutMillis(), std::optional<int>(1000));
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();

    // The silence goes on, so the error repeats: with a limit of 1000 ms the two are due at about
    // 1000 and 2000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(ouvinte.erros.size(), 2, 3000);
    // 50 ms are allowed for timers that fire a little early.
    QVERIFY2(ouvinte.instantesErro.at(0) >= 950,
             qPrintable(QString::number(ouvinte.instantesErro.at(0))));
    const qint64 intervalo = ouvinte.instantesErro.at(1) - ouvinte.instantesErro.at(0);
    // The second limit runs in full from the first error: about 1000 ms again, neither at once nor
    // after a double wait.
    QVERIFY2(intervalo >= 950 && intervalo < 1500, qPrintable(QString::number(intervalo)));
    for (const auto &erro : ouvinte.erros) {
        QVERIFY_THROWS_EXCEPTION(BalancaException, std::rethrow_exception(erro));
        QCOMPARE(mensagemDoErro(erro), mensagemTempoLimite);
    }

    // Still listening after the time-limit errors.
    QVERIFY(stream->isListening());
    QVERIFY(pty.escrever("x"));
    QTRY_COMPARE(ouvinte.recebido, QByteArray("x"));

    stream->cancel();
    const auto errosAoCancelar = ouvinte.erros.size();
    // Longer than the limit of 1000 ms, so a timer left running after cancel() would add an error
    // here.
    QTest::qWait(1200);
    QCOMPARE(ouvinte.erros.size(), errosAoCancelar);
}

void TstDispositivoSerial::tempoLimiteReiniciaACadaChunk() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty, 300);
    QVERIFY(dispositivo);
    SerialPortStream *stream = dispositivo->serialPortStream();
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();

    // A chunk every 100 ms for 0.8 s: never 300 ms of silence.
    for (int i = 0; i < 8; ++i) {
        // Eight bytes take about 800 ms. If a chunk did not restart the limit, errors would come
        // at about 300 and 600 ms.
        QVERIFY(pty.escrever("p"));
        QTest::qWait(100);
    }
    QCOMPARE(ouvinte.recebido, QByteArray(8, 'p'));
    QCOMPARE(ouvinte.erros.size(), 0);
    // Taken after the last 100 ms wait, so the last byte is about 100 ms old. Its error is due
    // some 200 ms from now, and the check for 150 leaves a margin.
    const qint64 ultimoChunk = ouvinte.relogio.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(ouvinte.erros.size(), 1, 1000);
    QVERIFY(ouvinte.instantesErro.at(0) - ultimoChunk >= 150);
    QCOMPARE(mensagemDoErro(ouvinte.erros.at(0)), mensagemTempoLimite);
}

void TstDispositivoSerial::desconectarEntregaErro() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);
    SerialPortStream *stream = dispositivo->serialPortStream();
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();
    QVERIFY(pty.escrever("1"));
    QTRY_COMPARE(ouvinte.recebido, QByteArray("1"));

    QStringList detalhes;
    // Receives the technical detail that goes to the log; the text for the user is the first
    // argument and is not needed here.
    ErroSistema::definirRegistro(
        [&detalhes](const QString &, const QString &detalhe) { detalhes << detalhe; });
    pty.desconectar();
    QTRY_COMPARE_WITH_TIMEOUT(ouvinte.erros.size(), 1, 2000);
    // The handler holds a reference to detalhes, so it must go before that variable does. It also
    // goes before ErroSistema::sistema() is called below for the expected text, so that call
    // cannot add to the details counted.
    ErroSistema::definirRegistro({});
    QVERIFY_THROWS_EXCEPTION(SerialPortException, std::rethrow_exception(ouvinte.erros.at(0)));
    // The cashier reads what happened and what to check, not the system's "Input/output error",
    // which goes to the log.
    QCOMPARE(mensagemDoErro(ouvinte.erros.at(0)),
             ErroSistema::sistema(EIO, QStringLiteral("a porta serial")));
    // One lost line must be logged once, however often the message is read from the exception
    // afterwards.
    QCOMPARE(detalhes.size(), 1);
    QVERIFY2(detalhes.first().contains(QStringLiteral("errno %1").arg(EIO)),
             qPrintable(detalhes.first()));
    // The reader stopped after its error: no stream of repeated errors.
    QTest::qWait(300);
    QCOMPARE(ouvinte.erros.size(), 1);

    QElapsedTimer relogio;
    relogio.start();
    dispositivo->portCloseAndDispose();
    // The reader has already stopped, so closing has nothing to wait for.
    QVERIFY(relogio.elapsed() < 200);
    QVERIFY(!dispositivo->isOpen());
}

void TstDispositivoSerial::destruirDispositivoOuvindo() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty);
    QVERIFY(dispositivo);
    // Becomes null by itself when the stream is destroyed, which is how the test sees that the
    // device took it along.
    QPointer<SerialPortStream> stream = dispositivo->serialPortStream();
    Ouvinte ouvinte;
    ouvinte.ligar(stream);
    stream->listen();

    // Chunks still on their way to this thread when the device goes.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(pty.escrever(QByteArray(64, 'z')));
    }
    // Makes sure the reader is at work before the second batch is sent.
    QTRY_VERIFY(ouvinte.chunks > 0);
    // No event loop runs between this batch and the reset, so what the reader picks up now cannot
    // have been delivered when the device goes.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(pty.escrever(QByteArray(64, 'z')));
    }
    QElapsedTimer relogio;
    relogio.start();
    dispositivo.reset();
    // The destructor has to stop a busy reader, and must do so without a long wait.
    QVERIFY2(relogio.elapsed() < 200, qPrintable(QString::number(relogio.elapsed())));
    QVERIFY(stream.isNull());
    const auto recebidos = ouvinte.recebido.size();
    // Runs the event loop, so that any delivery still queued would reach the listener now; the
    // number of bytes must not grow.
    QTest::qWait(100);
    QCOMPARE(ouvinte.recebido.size(), recebidos);
}

void TstDispositivoSerial::closeEncerraStream() {
    PseudoTerminal pty;
    QVERIFY(pty.valido());
    auto dispositivo = abrir(pty, 300);
    QVERIFY(dispositivo);
    SerialPortStream *stream = dispositivo->serialPortStream();
    QSignalSpy encerrado(stream, &SerialPortStream::encerrado);
    QSignalSpy erros(stream, &SerialPortStream::erro);
    stream->listen();

    // Discarding input while the stream listens must not disturb it or raise an error.
    dispositivo->flush();
    QVERIFY(dispositivo->close());
    // No event loop has run since close(), so the signal must have been sent before close()
    // returned, and only once.
    QCOMPARE(encerrado.size(), 1);
    // close() ends the stream but does not destroy it: the pointer can still be asked.
    QVERIFY(!stream->isListening());
    QVERIFY(!dispositivo->isOpen());
    // The closed stream's time limit does not run on.
    QTest::qWait(500);
    QCOMPARE(erros.size(), 0);
}

QTEST_GUILESS_MAIN(TstDispositivoSerial)
#include "tst_dispositivo_serial.moc"
