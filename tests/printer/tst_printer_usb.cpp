/*
 * Checks that the USB and serial printer code delivers a ticket unchanged to a device path, or
 * fails with the right text. Plain files, FIFOs, a pseudo-terminal and /dev/full take the place of
 * real hardware. Most tests send a PrintParams through falhaDe, which calls imprimir directly and
 * turns a PrinterException into a class name and message to compare; printAssincrono goes through
 * the coroutine print instead. The log rules, the message handler and the error registry belong to
 * the whole process, so a test that sets one puts it back before its first check.
 */
#include "printer/printer_exception.h"
#include "printer/printer_usb_serial.h"
#include "printer/usb_serial_connection.h"
#include "support/coro_test.h"
#include "support/pseudo_terminal.h"
#include "utils/erro_sistema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace {

// Since 13 is odd, the pattern goes through all 256 byte values before it repeats: 5, 18, 31 and
// so on, with a line feed (10) at index 217. A device layer that altered control characters would
// therefore show up in the comparison.
QByteArray bytesDeTeste(int tamanho) {
    QByteArray bytes(tamanho, '\0');
    for (int i = 0; i < tamanho; ++i) {
        bytes[i] = static_cast<char>((i * 13 + 5) % 256);
    }
    return bytes;
}

using namespace std::chrono_literals;

// The class and message of a print's error ("" when it succeeded).
QPair<QString, QString> falhaDe(const PrintParams &params,
                                std::chrono::milliseconds limite = LimitesTempo::escritaUsb) {
    // Only PrinterException and its subclasses are turned into a result; anything else escapes and
    // fails the test. The name from typeid depends on the compiler, so callers compare it with
    // typeid(PrinterException).name() and not with a literal.
    try {
        PrinterUsbSerial(limite).imprimir(params);
    } catch (const PrinterException &e) {
        return {QString::fromLatin1(typeid(e).name()), e.message()};
    }
    return {};
}

// Expected when the path is absent or empty, before any device is opened; naoIniciada is for a
// path that was given but could not be opened.
const QString semPorta = QStringLiteral("A porta serial não foi informada.");
const QString naoIniciada = QStringLiteral("A conexão serial não foi iniciada.");

} // namespace

// Qt Test runs these slots in the order declared. A slot ending in _data is not a test: it fills
// the table for the slot of the same name, which then runs once per row.
class TstPrinterUsb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arquivoRecebeOsBytes_data();
    void arquivoRecebeOsBytes();
    void consoleSoComACategoriaLigada_data();
    void consoleSoComACategoriaLigada();
    void fifoComLeitor();
    void fifoSemLeitorFalhaSemTravar();
    void dispositivoQueNaoLe_data();
    void dispositivoQueNaoLe();
    void erros_data();
    void erros();
    void escritaRecusadaNaoViraSucesso();
    void printAssincrono();
    void handleDoDispositivo();
    void caminhoDoDispositivo_data();
    void caminhoDoDispositivo();
    void dispositivosDosCaminhos_data();
    void dispositivosDosCaminhos();
    void listaDeDispositivosLinux();
};

void TstPrinterUsb::caminhoDoDispositivo_data() {
    QTest::addColumn<QString>("porta");
    QTest::addColumn<QString>("caminho");
    // Without the C++ escapes the expected path reads \\.\COM3, so the prefix is added to low port
    // numbers too.
    QTest::newRow("COM3") << "COM3"
                          << "\\\\.\\COM3";
    QTest::newRow("COM10 (needs the prefix)") << "COM10"
                                              << "\\\\.\\COM10";
    // The port name is recognised in either case, and its own case is kept in the result.
    QTest::newRow("lower case") << "com12"
                                << "\\\\.\\com12";
    // A path that already has the prefix must not get it twice.
    QTest::newRow("already prefixed") << "\\\\.\\COM10"
                                      << "\\\\.\\COM10";
    QTest::newRow("Linux device") << "/dev/usb/lp0"
                                  << "/dev/usb/lp0";
    // Only digits may follow COM; the trailing letter makes this an ordinary path, which is
    // returned as given.
    QTest::newRow("not a port name") << "COM1A"
                                     << "COM1A";
}

void TstPrinterUsb::caminhoDoDispositivo() {
    QFETCH(QString, porta);
    QFETCH(QString, caminho);
    // The leading :: is needed because this slot has the same name as the free function and hides
    // it inside the class.
    QCOMPARE(::caminhoDoDispositivo(porta), caminho);
}

void TstPrinterUsb::arquivoRecebeOsBytes_data() {
    QTest::addColumn<bool>("envioRapido");
    QTest::addColumn<int>("tamanho");
    // 70000 does not fit in 16 bits: a length cut to that size would leave 70000 - 65536 = 4464
    // bytes in the file.
    QTest::newRow("uma escrita") << true << 70000;
    QTest::newRow("byte a byte") << false << 3000;
}

// A file stands for the device: opened for writing as an existing device, never created.
void TstPrinterUsb::arquivoRecebeOsBytes() {
    QFETCH(bool, envioRapido);
    QFETCH(int, tamanho);
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("lp0"));
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    const QByteArray bytes = bytesDeTeste(tamanho);
    const auto falha = falhaDe(PrintParams{caminho, bytes, envioRapido});
    // Checked before the contents, so a failed print reports its own message and not just a
    // mismatch of bytes.
    QCOMPARE(falha.second, QString());
    QVERIFY(arquivo.open(QIODevice::ReadOnly));
    QVERIFY(arquivo.readAll() == bytes);
}

void TstPrinterUsb::consoleSoComACategoriaLigada_data() {
    QTest::addColumn<QString>("regras");
    QTest::addColumn<bool>("comLinhas");
    QTest::newRow("por omissão") << QString() << false;
    QTest::newRow("categoria ligada")
        << QStringLiteral("quilora.impressora.usb.debug=true") << true;
}

// A ticket writes nothing to the console unless the printer's category is turned on; then its
// lines are there to diagnose a device.
void TstPrinterUsb::consoleSoComACategoriaLigada() {
    QFETCH(QString, regras);
    QFETCH(bool, comLinhas);
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("lp0"));
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();

    // Static because a Qt message handler is a plain function pointer, and a lambda converts to
    // one only if it captures nothing. The list outlives each row, so it is cleared first.
    static QStringList linhas;
    linhas.clear();
    QLoggingCategory::setFilterRules(regras);
    const QtMessageHandler anterior = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &texto) { linhas << texto; });
    const auto falha = falhaDe(PrintParams{caminho, bytesDeTeste(100), true});
    // Restored before the checks: a failing QCOMPARE returns from the function at once, and the
    // handler would go on swallowing the messages of later tests.
    qInstallMessageHandler(anterior);
    QLoggingCategory::setFilterRules(QString());

    QCOMPARE(falha.second, QString());
    if (comLinhas) {
        // The match is on a whole entry, so the line must be exactly this text and path; other
        // lines may stand beside it.
        QVERIFY2(linhas.contains(QStringLiteral("Conectando a porta ") + caminho),
                 qPrintable(linhas.join(u'|')));
    } else {
        QVERIFY2(linhas.isEmpty(), qPrintable(linhas.join(u'|')));
    }
}

void TstPrinterUsb::fifoComLeitor() {
    QTemporaryDir dir;
    const QByteArray caminho = QFile::encodeName(dir.filePath(QStringLiteral("impressora")));
    QCOMPARE(::mkfifo(caminho.constData(), 0600), 0);
    // The reader comes first, since a FIFO opened for writing without blocking needs one.
    // O_NONBLOCK lets this open return while there is no writer yet.
    const int leitor = ::open(caminho.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(leitor >= 0);
    // Small enough for the pipe's buffer, so the print can finish although nothing is read until
    // afterwards.
    const QByteArray bytes = bytesDeTeste(5000);
    const auto falha = falhaDe(PrintParams{QFile::decodeName(caminho), bytes, false});
    QCOMPARE(falha.second, QString());
    // Twice the size sent, so that surplus or repeated bytes would raise n above 5000 and not go
    // unseen.
    QByteArray lido(10000, '\0');
    const ssize_t n = ::read(leitor, lido.data(), lido.size());
    ::close(leitor);
    QCOMPARE(n, ssize_t(bytes.size()));
    QVERIFY(lido.left(n) == bytes);
}

// A device nobody reads must fail at once, not hang the worker.
void TstPrinterUsb::fifoSemLeitorFalhaSemTravar() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("impressora"));
    QCOMPARE(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
    // A blocking open for writing would wait here until a reader came. The expected text is the
    // one for a failed open, so no byte was sent.
    const auto falha = falhaDe(PrintParams{caminho, QByteArray("x"), true});
    QCOMPARE(falha.second, naoIniciada);
}

void TstPrinterUsb::dispositivoQueNaoLe_data() {
    QTest::addColumn<QString>("dispositivo");
    QTest::addColumn<bool>("envioRapido");
    QTest::newRow("terminal, uma escrita") << QStringLiteral("pty") << true;
    QTest::newRow("terminal, byte a byte") << QStringLiteral("pty") << false;
    QTest::newRow("fifo, uma escrita") << QStringLiteral("fifo") << true;
}

// The device opens but its other side never reads (a printer that stopped taking data): once
// its buffer is full the write waits only until the limit, and the print fails with the
// printers' time-out text (the limit is injected; the production value stays within 30 s).
void TstPrinterUsb::dispositivoQueNaoLe() {
    QFETCH(QString, dispositivo);
    QFETCH(bool, envioRapido);
    QVERIFY(LimitesTempo::escritaUsb <= 30s);
    PseudoTerminal terminal;
    QTemporaryDir dir;
    QString caminho;
    int leitor = -1;
    if (dispositivo == QLatin1String("pty")) {
        QVERIFY(terminal.valido());
        caminho = terminal.caminhoEscravo();
    } else {
        caminho = dir.filePath(QStringLiteral("impressora"));
        QCOMPARE(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
        // Held open but never read. Without this descriptor the print would fail when opening the
        // FIFO, and the write limit would not be reached.
        leitor = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(leitor >= 0);
    }
    // Far more than a terminal's or a pipe's buffer.
    const QByteArray bytes = bytesDeTeste(1024 * 1024);
    QElapsedTimer relogio;
    relogio.start();
    const auto falha = falhaDe(PrintParams{caminho, bytes, envioRapido}, 400ms);
    const qint64 decorrido = relogio.elapsed();
    // Closed before the checks, which may return early.
    if (leitor >= 0) {
        ::close(leitor);
    }
    QCOMPARE(falha.first, QString::fromLatin1(typeid(PrinterException).name()));
    QCOMPARE(
        falha.second,
        QStringLiteral("O tempo limite de conexão foi alcançado. Verifique a sua impressora."));
    // The lower bound is the 400 ms limit less 5 %, as a coarse timer may fire early; the upper
    // one leaves room for a slow machine.
    QVERIFY2(decorrido >= 380 && decorrido < 5000, qPrintable(QString::number(decorrido)));
}

void TstPrinterUsb::erros_data() {
    // The optional keeps a missing path apart from an empty one; both must end in the same
    // message. QFETCH has to name exactly this type.
    QTest::addColumn<std::optional<QString>>("conexao");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("tecnico"); // the system's reason in the log; empty: none
    QTest::newRow("sem caminho") << std::optional<QString>() << semPorta << QString();
    QTest::newRow("caminho vazio") << std::optional<QString>(QString()) << semPorta << QString();
    QTest::newRow("dispositivo inexistente")
        << std::optional<QString>(QStringLiteral("/nao/existe/lp0")) << naoIniciada
        << QStringLiteral("errno %1").arg(ENOENT);
    // A directory exists but cannot be opened for writing, so the user sees the same text as for a
    // missing device and only the logged errno differs.
    QTest::newRow("diretorio") << std::optional<QString>(QStringLiteral("/")) << naoIniciada
                               << QStringLiteral("errno %1").arg(EISDIR);
}

void TstPrinterUsb::erros() {
    QFETCH(std::optional<QString>, conexao);
    QFETCH(QString, mensagem);
    QFETCH(QString, tecnico);
    QStringList detalhes;
    std::mutex trava;
    // The print runs on a worker: the registry is called there.
    ErroSistema::definirRegistro([&](const QString &, const QString &detalhe) {
        const std::lock_guard guarda(trava);
        detalhes << detalhe;
    });
    const auto falha = falhaDe(PrintParams{conexao, QByteArray("abc"), true});
    // The registered function refers to detalhes and trava, which are locals, so it must be
    // removed before any check can leave this function.
    ErroSistema::definirRegistro({});
    QCOMPARE(falha.first, QString::fromLatin1(typeid(PrinterException).name()));
    QCOMPARE(falha.second, mensagem);
    QVERIFY(!QFile::exists(QStringLiteral("/nao/existe/lp0")));
    if (tecnico.isEmpty()) {
        // With no path there is no system call to fail, hence no technical reason to log.
        QVERIFY(detalhes.isEmpty());
    } else {
        // One failure gives one entry; a second would mean that the same error was reported twice.
        QCOMPARE(detalhes.size(), 1);
        QVERIFY2(detalhes.first().contains(tecnico), qPrintable(detalhes.first()));
    }
}

// /dev/full opens but refuses every byte, as a printer that fails mid-ticket.
void TstPrinterUsb::escritaRecusadaNaoViraSucesso() {
    // Without this device the print would fail on opening, with another message, and the refused
    // write would not be tested.
    QVERIFY(QFile::exists(QStringLiteral("/dev/full")));
    for (const bool envioRapido : {true, false}) {
        const auto falha =
            falhaDe(PrintParams{QStringLiteral("/dev/full"), bytesDeTeste(100), envioRapido});
        QCOMPARE(falha.second, QStringLiteral("Não foi possível enviar os dados à impressora."));
    }
}

void TstPrinterUsb::printAssincrono() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("lp1"));
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    PrinterUsbSerial impressora;
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{caminho, QByteArray("ok\n"), true})));
    QVERIFY(arquivo.open(QIODevice::ReadOnly));
    QCOMPARE(arquivo.readAll(), QByteArray("ok\n"));
    // The same object is used again after a successful print, now with an empty path, so the error
    // has to travel out through the coroutine.
    const auto erro = CoroTest::executar(impressora.print(PrintParams{QString(), {}, true}));
    // Must come before the rethrow: std::rethrow_exception has undefined behaviour on a null
    // pointer.
    QVERIFY(erro);
    try {
        std::rethrow_exception(erro);
    } catch (const PrinterException &e) {
        QCOMPARE(e.message(), semPorta);
    }
}

void TstPrinterUsb::handleDoDispositivo() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("lp0"));
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    CommunicationHandler handler(caminho);
    // The handle goes from 0 before the first open, to a positive value while open, to -1 once
    // closed, so only a value above 0 means a usable device.
    QCOMPARE(handler.handle(), 0);
    QVERIFY(handler.openConnection());
    QVERIFY(handler.handle() > 0);
    handler.closeConnection();
    QCOMPARE(handler.handle(), -1);
    CommunicationHandler ausente(dir.filePath(QStringLiteral("lp9")));
    QVERIFY(!ausente.openConnection());
    // Accepts 0 as well as -1: what matters after a failed open is that the handle does not look
    // open.
    QVERIFY(ausente.handle() < 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("lp9"))));
}

void TstPrinterUsb::dispositivosDosCaminhos_data() {
    QTest::addColumn<QStringList>("caminhos");
    QTest::addColumn<QStringList>("enderecos");
    // a1 and a2 are the same up to the part in braces, so they count as one printer; b differs
    // before it and is another.
    const QString a1 =
        QStringLiteral(R"(\\?\usb#vid_0416&pid_5011#5&1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2})");
    const QString a2 =
        QStringLiteral(R"(\\?\usb#vid_0416&pid_5011#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed})");
    const QString b =
        QStringLiteral(R"(\\?\usb#vid_1fc9&pid_2016#6&2#{28d78fad-5a12-11d1-ae5b-0000f803a8c2})");
    QTest::newRow("nenhum") << QStringList() << QStringList();
    QTest::newRow("duas interfaces da mesma impressora") << QStringList{a1, a2} << QStringList{a1};
    // The first path of each printer is kept, in the order of arrival: b, a1, a2 becomes b, a1.
    QTest::newRow("duas impressoras") << QStringList{b, a1, a2} << QStringList{b, a1};
    // Paths of another form are compared whole, so only the repeated lp0 is dropped.
    QTest::newRow("caminhos sem chave")
        << QStringList{QStringLiteral("/dev/usb/lp0"), QStringLiteral("/dev/usb/lp1"),
                       QStringLiteral("/dev/usb/lp0")}
        << QStringList{QStringLiteral("/dev/usb/lp0"), QStringLiteral("/dev/usb/lp1")};
}

void TstPrinterUsb::dispositivosDosCaminhos() {
    QFETCH(QStringList, caminhos);
    QFETCH(QStringList, enderecos);
    const QList<PrinterDevice> dispositivos = PrinterUsbSerial::dispositivosDosCaminhos(caminhos);
    // Compared first so that enderecos.at(i) stays in range in the loop.
    QCOMPARE(dispositivos.size(), enderecos.size());
    for (qsizetype i = 0; i < dispositivos.size(); ++i) {
        QCOMPARE(dispositivos.at(i).nome, QStringLiteral("Impressora USB"));
        QCOMPARE(dispositivos.at(i).endereco, enderecos.at(i));
        QCOMPARE(dispositivos.at(i).tipo, EnumPrinterType::usbSerial);
    }
}

void TstPrinterUsb::listaDeDispositivosLinux() {
    QTemporaryDir dir;
    // Created out of order, with two names that must be left out. Sorting as text would put lp10
    // before lp2; the expected list follows the number.
    for (const char *nome : {"lp10", "lp2", "lp0", "hiddev0", "outro"}) {
        QFile f(dir.filePath(QString::fromLatin1(nome)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(getUsbPrinters(dir.path()),
             (QStringList{dir.filePath(QStringLiteral("lp0")), dir.filePath(QStringLiteral("lp2")),
                          dir.filePath(QStringLiteral("lp10"))}));
    // A missing directory means no printers, not an error.
    QCOMPARE(getUsbPrinters(dir.filePath(QStringLiteral("nao-existe"))), QStringList());
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstPrinterUsb)
#include "tst_printer_usb.moc"
