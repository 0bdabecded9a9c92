/*
 * Runs the real diagnostic executable as a child process against simulated scales and checks its
 * output lines, its error text and its exit status. Execucao starts the program and gathers its
 * output into whole lines. The simulators answer on the test's own thread, so the cases wait with
 * QTRY macros, which keep the event loop turning; a blocking wait would silence the scale. Extra
 * ports and the folders of stable names reach the program through environment variables, which
 * makes the results independent of the machine's real hardware.
 */
#include "simulador_balanca/simulador_balanca.h"

#include "scale/serial_plugin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Formato = SimuladorBalanca::Formato;
using Condicao = SimuladorBalanca::Condicao;

// Lets the two types be used as test data columns with addColumn() and QFETCH.
Q_DECLARE_METATYPE(SimuladorBalanca::Formato)
Q_DECLARE_METATYPE(SimuladorBalanca::Condicao)

namespace {

// The error texts are written out in full because the cases compare the whole error output, with
// "erro: " before the text and a line break after it.
const QString textoErroPorta = QStringLiteral(
    "Não foi possível iniciar a comunicação com a balança.\n\nVerifique:\n- Se a balança está "
    "conectada.\n- Se a porta de comunicação está correta.");
const QString textoSemResposta =
    QStringLiteral("Não foi possível interpretar a resposta da balança.\n\nVerifique:\n- Se a "
                   "velocidade de comunicação (baud rate) está correto.");

// The real executable, run while the simulator keeps answering on this thread's event loop.
struct Execucao {
    QProcess processo;
    QStringList linhas;
    // The bytes after the last line break, kept until the rest of the line arrives.
    QByteArray pendente;

    explicit Execucao(const QStringList &argumentos, const QStringList &portasExtras = {},
                      const QStringList &pastasNomesEstaveis = {}) {
        // Starts from the inherited environment, so the child keeps the search paths and settings
        // of the test run; the variables below are added only when a list is given.
        auto ambiente = QProcessEnvironment::systemEnvironment();
        // The entries are joined with a colon, e.g. "/tmp/a:/tmp/b", so a path with a colon in it
        // cannot be passed this way.
        if (!portasExtras.isEmpty()) {
            ambiente.insert(QStringLiteral("QUILORA_DIAGNOSTICO_PORTAS_EXTRAS"),
                            portasExtras.join(QLatin1Char(':')));
        }
        if (!pastasNomesEstaveis.isEmpty()) {
            ambiente.insert(QStringLiteral("QUILORA_DIAGNOSTICO_PASTAS_NOMES_ESTAVEIS"),
                            pastasNomesEstaveis.join(QLatin1Char(':')));
        }
        processo.setProcessEnvironment(ambiente);
        QObject::connect(&processo, &QProcess::readyReadStandardOutput, &processo, [this] {
            pendente += processo.readAllStandardOutput();
            qsizetype fim;
            // Output comes in arbitrary chunks: after "peso 0.3" and then "50\nesta", the line
            // "peso 0.350" is taken and "esta" waits. Decoding whole lines also keeps a UTF-8
            // character from being split between two chunks.
            while ((fim = pendente.indexOf('\n')) >= 0) {
                linhas << QString::fromUtf8(pendente.left(fim));
                pendente.remove(0, fim + 1);
            }
        });
        // Started last, when the environment and the output handler are in place.
        processo.start(QStringLiteral(QUILORA_DIAGNOSTICO_EXE), argumentos);
    }

    // A failed check returns from the test at once, with the program possibly still running. It is
    // killed and waited for here, so that no process stays behind holding the port.
    ~Execucao() {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished();
        }
    }

    bool terminou() const { return processo.state() == QProcess::NotRunning; }
    // Reading empties the buffer, so a second call gives only what was written since; each case
    // reads it once per run.
    QString erro() { return QString::fromUtf8(processo.readAllStandardError()); }
    // Counts whole lines that are equal, not lines that contain the text.
    int quantas(const QString &linha) const { return static_cast<int>(linhas.count(linha)); }
};

// Every line is one of the four kinds, weights with three decimals and a point.
void verificarGramatica(const QStringList &linhas) {
    // Accepts "peso 0.350" and "estado Sem peso"; refuses "peso 0.35", "peso 0,350" and a negative
    // weight.
    static const QRegularExpression gramatica(QStringLiteral(
        R"(^(peso \d+\.\d{3}|estavel \d+\.\d{3}|estado (Pesando|Pesado|Sem peso))$)"));
    for (const QString &linha : linhas) {
        // A failed QVERIFY2 leaves only this helper. The test is marked as failed, but its caller
        // goes on.
        QVERIFY2(gramatica.match(linha).hasMatch(), qPrintable(linha));
    }
}

} // namespace

class TstDiagnostico : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void portas();
    void pesoEstavel_data();
    void pesoEstavel();
    void cadaModeloConsultadoEmPedacos_data();
    void cadaModeloConsultadoEmPedacos();
    void detectar_data();
    void detectar();
    void detectarSemBalanca();
    void automaticaERetiradaDoPrato();
    void continua();
    void continuaEmPedacos_data();
    void continuaEmPedacos();
    void errosDaBalanca_data();
    void errosDaBalanca();
    void errosDeUso_data();
    void errosDeUso();
};

namespace {

// The lines of `portas` for a list: the stable name, with the system's name beside it.
QStringList linhasDasPortas(const QList<PortaSerialListada> &portas) {
    QStringList linhas;
    for (const PortaSerialListada &porta : portas) {
        // A port whose two names are equal is printed once; otherwise the line is the stable name
        // followed by the system's name in brackets.
        linhas << (porta.porta == porta.nomeSistema
                       ? porta.porta
                       : QStringLiteral("%1 (%2)").arg(porta.porta, porta.nomeSistema));
    }
    return linhas;
}

} // namespace

void TstDiagnostico::portas() {
    {
        Execucao execucao({QStringLiteral("portas")});
        QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 10000);
        QCOMPARE(execucao.processo.exitCode(), 0);
        QCOMPARE(execucao.erro(), QString());
        // The expected list comes from the same plugin, asked in this process, so the case holds
        // whatever ports the machine has.
        QCOMPARE(execucao.linhas, linhasDasPortas(SerialPluginImpl().listarPortas()));
    }
    {
        // Extra ports come first and in the order given, ahead of the system's own. They are
        // listed even though these paths are not serial ports.
        Execucao execucao({QStringLiteral("portas")},
                          {QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")});
        QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 10000);
        QCOMPARE(execucao.processo.exitCode(), 0);
        QCOMPARE(execucao.linhas,
                 QStringList({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}) +
                     linhasDasPortas(SerialPluginImpl().listarPortas()));
    }
    // Stable names from other folders: the by-id link wins over the by-path one, a port
    // without a link keeps its name.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString usb = dir.filePath(QStringLiteral("ttyUSB7"));
    const QString serial = dir.filePath(QStringLiteral("ttyS3"));
    // Ordinary empty files play the devices, so that the links made below have something to
    // resolve to.
    for (const QString &arquivo : {usb, serial}) {
        QFile criar(arquivo);
        QVERIFY(criar.open(QIODevice::WriteOnly));
    }
    const QString porId = dir.filePath(QStringLiteral("by-id"));
    const QString porCaminho = dir.filePath(QStringLiteral("by-path"));
    QVERIFY(QDir().mkpath(porId) && QDir().mkpath(porCaminho));
    // Both this link and the by-path one lead to ttyUSB7, so the program has to choose; nothing
    // links to ttyS3.
    const QString estavel = porId + QStringLiteral("/usb-FTDI_FT232R_A50285BI-if00-port0");
    QVERIFY(QFile::link(usb, estavel));
    QVERIFY(QFile::link(usb, porCaminho + QStringLiteral("/pci-0000:00:14.0-usb-0:2:1.0")));
    Execucao execucao({QStringLiteral("portas")}, {usb, serial}, {porId, porCaminho});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 10000);
    QCOMPARE(execucao.processo.exitCode(), 0);
    QCOMPARE(execucao.erro(), QString());
    // The first line is the by-id link with ttyUSB7 in brackets, the second plain ttyS3. The
    // system's own ports are asked for with the same two folders, because these could change their
    // names as well.
    QCOMPARE(execucao.linhas,
             QStringList({QStringLiteral("%1 (%2)").arg(estavel, usb), serial}) +
                 linhasDasPortas(SerialPluginImpl({porId, porCaminho}).listarPortas()));
}

void TstDiagnostico::pesoEstavel_data() {
    // An empty model means that --modelo is left out and the program's default applies. The
    // expected text always has three decimals, so 1.25 kg becomes "1.250".
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<QString>("modelo");
    QTest::addColumn<double>("kg");
    QTest::addColumn<QString>("esperado");
    // "Como a balança antiga" instead of the default "Rápida".
    QTest::addColumn<bool>("antiga");
    QTest::newRow("toledo") << Formato::toledo << QString() << 0.350 << QStringLiteral("0.350")
                            << false;
    QTest::newRow("upx, quadro CR")
        << Formato::toledoCr << QStringLiteral("upx") << 1.25 << QStringLiteral("1.250") << false;
    QTest::newRow("urano") << Formato::urano << QStringLiteral("urano") << 0.735
                           << QStringLiteral("0.735") << false;
    QTest::newRow("toledo, como a balança antiga")
        << Formato::toledo << QString() << 0.350 << QStringLiteral("0.350") << true;
}

void TstDiagnostico::pesoEstavel() {
    QFETCH(Formato, formato);
    QFETCH(QString, modelo);
    QFETCH(double, kg);
    QFETCH(QString, esperado);
    QFETCH(bool, antiga);

    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(kg);
    QVERIFY(simulador.ligar());
    QStringList argumentos{QStringLiteral("peso"), QStringLiteral("--porta"),
                           simulador.caminhoEscravo(), QStringLiteral("--segundos"),
                           QStringLiteral("5.5")};
    if (!modelo.isEmpty()) {
        argumentos << QStringLiteral("--modelo") << modelo;
    }
    if (antiga) {
        argumentos << QStringLiteral("--antiga");
    }
    Execucao execucao(argumentos);
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 15000);
    QCOMPARE(execucao.erro(), QString());
    QCOMPARE(execucao.processo.exitCode(), 0);
    verificarGramatica(execucao.linhas);

    // Polled: one request per reading, every reading reported.
    QVERIFY2(execucao.quantas(QStringLiteral("peso ") + esperado) >= 6,
             qPrintable(execucao.linhas.join(QLatin1Char('|'))));
    // The lines with the expected weight are as many as all the "peso" lines, so no reading showed
    // another value.
    QCOMPARE(execucao.quantas(QStringLiteral("peso ") + esperado),
             static_cast<int>(execucao.linhas.filter(QRegularExpression("^peso ")).size()));
    QVERIFY(simulador.pedidosRecebidos() >= 6);
    // The readings go on after the weight has settled, but the same weight is announced as stable
    // only once.
    QCOMPARE(execucao.quantas(QStringLiteral("estavel ") + esperado), 1);
    QCOMPARE(static_cast<int>(execucao.linhas.filter(QRegularExpression("^estavel ")).size()), 1);
    QCOMPARE(execucao.quantas(QStringLiteral("estado Pesado")), 1);
    QCOMPARE(execucao.quantas(QStringLiteral("estado Sem peso")), 0);
    // The order of a weighing: settling, then the stable weight, then weighed.
    const auto pesando = execucao.linhas.indexOf(QStringLiteral("estado Pesando"));
    const auto estavel = execucao.linhas.indexOf(QStringLiteral("estavel ") + esperado);
    const auto pesado = execucao.linhas.indexOf(QStringLiteral("estado Pesado"));
    // indexOf() gives the first occurrence, or -1 when there is none. Asking for the first index
    // to be 0 or more and for the order to rise also proves that the other two lines exist.
    QVERIFY(pesando >= 0 && pesando < estavel && estavel < pesado);
    // The old rule: six equal readings. "Rápida": equal readings spanning 400 ms, asked at most
    // every 100 ms: five, six if a timer came early, three at least however slow the machine.
    const int pesandos = execucao.quantas(QStringLiteral("estado Pesando"));
    // Readings at 0, 100, 200, 300 and 400 ms make the usual five. On a slow machine, readings at
    // 0, 200 and 400 ms already span the time, hence the lower bound of three. The old rule counts
    // readings instead of time, so its number is exact.
    if (antiga) {
        QCOMPARE(pesandos, 6);
    } else {
        QVERIFY2(pesandos >= 3 && pesandos <= 6, qPrintable(QString::number(pesandos)));
    }
}

void TstDiagnostico::cadaModeloConsultadoEmPedacos_data() {
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<QString>("modelo");
    QTest::addColumn<double>("kg");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("toledo 9098 com kg")
        << Formato::toledoKg << QStringLiteral("toledo") << 1.25 << QStringLiteral("1.250");
    QTest::newRow("elgin dp") << Formato::elgin << QStringLiteral("elgin") << 1.006
                              << QStringLiteral("1.006");
    QTest::newRow("filizola com preço e total")
        << Formato::filizola << QStringLiteral("filizola") << 0.82 << QStringLiteral("0.820");
    QTest::newRow("urano-eot em linha de impressora")
        << Formato::uranoImpressora << QStringLiteral("urano-eot") << 5.1
        << QStringLiteral("5.100");
}

// Each model asked as the settings name it, its frames reaching the port in three pieces 70 ms
// apart (the first look, 100 ms after the request, sees only part of the frame): every reading
// is the weight, none is lost as unstable.
void TstDiagnostico::cadaModeloConsultadoEmPedacos() {
    QFETCH(Formato, formato);
    QFETCH(QString, modelo);
    QFETCH(double, kg);
    QFETCH(QString, esperado);

    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(kg);
    // The last piece arrives about 140 ms after the first, later than the look at 100 ms, so the
    // reader has to keep what it has and wait for the rest.
    simulador.setPedacos(3, 70);
    // The simulator has to be told which request byte this model uses: EOT for "urano-eot", the
    // usual one for the others.
    simulador.setBytePedido(modelo == QLatin1String("urano-eot") ? SimuladorBalanca::pedidoEot
                                                                 : SimuladorBalanca::pedido);
    QVERIFY(simulador.ligar());
    Execucao execucao({QStringLiteral("peso"), QStringLiteral("--porta"),
                       simulador.caminhoEscravo(), QStringLiteral("--modelo"), modelo,
                       QStringLiteral("--segundos"), QStringLiteral("5.5")});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 15000);
    QCOMPARE(execucao.erro(), QString());
    QCOMPARE(execucao.processo.exitCode(), 0);
    verificarGramatica(execucao.linhas);
    const QString todas = execucao.linhas.join(QLatin1Char('|'));
    QVERIFY2(execucao.quantas(QStringLiteral("peso ") + esperado) >= 6, qPrintable(todas));
    // A frame read before it was complete could show up as a different weight; equal counts rule
    // that out.
    QCOMPARE(execucao.linhas.filter(QRegularExpression(QStringLiteral("^peso "))).size(),
             execucao.quantas(QStringLiteral("peso ") + esperado));
    // Every request answered is a reading; the run's time may end while the last answer is
    // still on its way (a loaded machine, ASan).
    const int pesos = execucao.quantas(QStringLiteral("peso ") + esperado);
    const int pedidos = simulador.pedidosRecebidos();
    // With 12 requests, 12 or 11 weights pass; 10 would mean that a reading was lost on the way.
    QVERIFY2(pesos == pedidos || pesos == pedidos - 1,
             qPrintable(QStringLiteral("%1 pesos, %2 pedidos").arg(pesos).arg(pedidos)));
    QCOMPARE(execucao.quantas(QStringLiteral("estavel ") + esperado), 1);
}

void TstDiagnostico::detectar_data() {
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<bool>("eot");
    // 0 leaves the simulator waiting to be asked; another value makes it send by itself at that
    // interval.
    QTest::addColumn<int>("continua");
    QTest::addColumn<QString>("modelo");
    QTest::newRow("toledo consultada") << Formato::toledo << false << 0 << QStringLiteral("toledo");
    // The result names the format family and not the maker: a Filizola frame, like the Elgin one
    // below, is reported as "toledo".
    QTest::newRow("filizola consultada")
        << Formato::filizola << false << 0 << QStringLiteral("toledo");
    QTest::newRow("elgin dp contínua")
        << Formato::elgin << false << 150 << QStringLiteral("toledo");
    QTest::newRow("urano consultada") << Formato::urano << false << 0 << QStringLiteral("urano");
    QTest::newRow("urano que só responde a EOT")
        << Formato::uranoImpressora << true << 0 << QStringLiteral("urano-eot");
}

// The scale is found on its port, among others that do not open or stay silent, in its
// family's format, asked as it needs (or heard, when it sends by itself).
void TstDiagnostico::detectar() {
    QFETCH(Formato, formato);
    QFETCH(bool, eot);
    QFETCH(int, continua);
    QFETCH(QString, modelo);

    // A port that opens and takes requests but never answers; the search has to give it up and
    // move on.
    SimuladorBalanca muda;
    muda.setSilencioso(true);
    QVERIFY(muda.ligar());
    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(0.35);
    simulador.setBytePedido(eot ? SimuladorBalanca::pedidoEot : SimuladorBalanca::pedido);
    simulador.setModoContinuo(continua);
    QVERIFY(simulador.ligar());
    QElapsedTimer relogio;
    relogio.start();
    // The scale comes last of the three extra ports, after one that does not exist and the silent
    // one, so neither may end the search.
    Execucao execucao({QStringLiteral("detectar")},
                      {QStringLiteral("/dev/quilora-nao-existe"), muda.caminhoEscravo(),
                       simulador.caminhoEscravo()});
    // This limit only keeps a hanging program from blocking the suite; the time that counts is
    // checked below.
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 60000);
    QCOMPARE(execucao.erro(), QString());
    QCOMPARE(execucao.processo.exitCode(), 0);
    // The whole output is one line with port, model and speed, so neither of the other two ports
    // may be reported.
    QCOMPARE(
        execucao.linhas,
        QStringList{QStringLiteral("balanca %1 %2 9600").arg(simulador.caminhoEscravo(), modelo)});
    // The silent port costs its four speeds (about 1.3 s each), the scale's port one; it heard
    // one ENQ at each speed (the EOT after it is no request of its own).
    QVERIFY2(relogio.elapsed() < 20000, qPrintable(QString::number(relogio.elapsed())));
    QCOMPARE(muda.pedidosRecebidos(), 4);
}

// No scale, or a device that answers in no known format: an error, exit status 1, within the
// time given.
void TstDiagnostico::detectarSemBalanca() {
    SimuladorBalanca muda;
    muda.setSilencioso(true);
    QVERIFY(muda.ligar());
    Execucao semBalanca(
        {QStringLiteral("detectar"), QStringLiteral("--porta"), muda.caminhoEscravo()});
    QTRY_VERIFY_WITH_TIMEOUT(semBalanca.terminou(), 30000);
    QCOMPARE(semBalanca.processo.exitCode(), 1);
    QCOMPARE(semBalanca.erro(), QStringLiteral("erro: Nenhuma balança encontrada. Verifique se a "
                                               "balança está ligada e conectada.\n"));
    // The failure goes to the error output alone, so whoever reads the standard output gets no
    // partial result.
    QVERIFY(semBalanca.linhas.isEmpty());

    SimuladorBalanca estranha;
    QVERIFY(estranha.ligar());
    // Sends text that has digits but is no known frame, every 50 ms and without being asked. The
    // device is plainly alive, so the error must differ from the one for a silent port. The timer
    // starts before the program does, so the noise is there from the first attempt.
    QTimer ruido;
    QObject::connect(&ruido, &QTimer::timeout, &estranha,
                     [&estranha] { estranha.enviarBytes("OK 123\r\n"); });
    ruido.start(50);
    QElapsedTimer relogio;
    relogio.start();
    Execucao estranhaExec({QStringLiteral("detectar"), QStringLiteral("--porta"),
                           estranha.caminhoEscravo(), QStringLiteral("--segundos"),
                           QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(estranhaExec.terminou(), 30000);
    QCOMPARE(estranhaExec.processo.exitCode(), 1);
    // The message names the port that answered, which tells the user where to look.
    QCOMPARE(estranhaExec.erro(),
             QStringLiteral("erro: A balança respondeu na porta %1, mas em nenhum formato "
                            "conhecido.\n")
                 .arg(estranha.caminhoEscravo()));
    // The limit of 2 s ends the search after the speed under way.
    QVERIFY2(relogio.elapsed() < 6000, qPrintable(QString::number(relogio.elapsed())));
}

void TstDiagnostico::automaticaERetiradaDoPrato() {
    SimuladorBalanca simulador;
    simulador.setPeso(0.412);
    QVERIFY(simulador.ligar());
    // The first listed port does not exist: detection goes on to the scale.
    Execucao execucao({QStringLiteral("peso"), QStringLiteral("--porta"),
                       QStringLiteral("Automática"), QStringLiteral("--segundos"),
                       QStringLiteral("10")},
                      {QStringLiteral("/dev/quilora-nao-existe"), simulador.caminhoEscravo()});
    // The weight must have settled before the plate is emptied, or there would be no stable 0.412
    // to go back from. Waiting 8 s at most leaves part of the 10 s run for what follows.
    QTRY_VERIFY_WITH_TIMEOUT(execucao.quantas(QStringLiteral("estavel 0.412")) == 1, 8000);
    simulador.setCondicao(Condicao::vazio);
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 15000);
    QCOMPARE(execucao.erro(), QString());
    QCOMPARE(execucao.processo.exitCode(), 0);
    verificarGramatica(execucao.linhas);

    // Zero is never reported as a weight; the silence empties the scale after 3 s.
    QCOMPARE(execucao.quantas(QStringLiteral("peso 0.000")), 0);
    // Emptying the scale shows up as a stable zero and then as the state without weight, both
    // after the stable 0.412.
    const auto estavel = execucao.linhas.indexOf(QStringLiteral("estavel 0.412"));
    const auto vazio = execucao.linhas.indexOf(QStringLiteral("estavel 0.000"));
    const auto semPeso = execucao.linhas.indexOf(QStringLiteral("estado Sem peso"));
    // Because -1 stands for a missing line, the rising order beginning at 0 or more proves that
    // all three are there.
    QVERIFY2(estavel >= 0 && estavel < vazio && vazio < semPeso,
             qPrintable(execucao.linhas.join(QLatin1Char('|'))));
    QCOMPARE(execucao.quantas(QStringLiteral("estado Sem peso")), 1);
    // Nothing follows in the rest of the run: an empty scale is reported once and not again with
    // each silent poll.
    QCOMPARE(execucao.linhas.last(), QStringLiteral("estado Sem peso"));
}

void TstDiagnostico::continua() {
    SimuladorBalanca simulador;
    simulador.setFormato(Formato::toledo);
    simulador.setPeso(2.5);
    simulador.setModoContinuo(150);
    QVERIFY(simulador.ligar());
    Execucao execucao({QStringLiteral("peso"), QStringLiteral("--porta"),
                       simulador.caminhoEscravo(), QStringLiteral("--continua"),
                       QStringLiteral("--segundos"), QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 10000);
    QCOMPARE(execucao.erro(), QString());
    QCOMPARE(execucao.processo.exitCode(), 0);
    verificarGramatica(execucao.linhas);
    // At one frame every 150 ms, 3 s hold about 20 frames. Asking for 10 leaves room for the
    // program's start and for a slow machine.
    QVERIFY2(execucao.quantas(QStringLiteral("peso 2.500")) >= 10,
             qPrintable(execucao.linhas.join(QLatin1Char('|'))));
    QCOMPARE(execucao.quantas(QStringLiteral("estavel 2.500")), 1);
    // Listening never asks.
    QCOMPARE(simulador.pedidosRecebidos(), 0);
}

void TstDiagnostico::continuaEmPedacos_data() {
    QTest::addColumn<Formato>("formato");
    QTest::addColumn<double>("peso");
    // The number of pieces each frame is cut into; it varies so that the cuts fall at different
    // places in the frames.
    QTest::addColumn<int>("pedacos");
    QTest::addColumn<QString>("modelo");
    QTest::addColumn<QString>("linha");
    QTest::newRow("toledo em 2") << Formato::toledo << 0.437 << 2 << QStringLiteral("toledo")
                                 << QStringLiteral("0.437");
    QTest::newRow("toledo em 7") << Formato::toledo << 1.005 << 7 << QStringLiteral("toledo")
                                 << QStringLiteral("1.005");
    // The frame that ends in CR is read with the model "upx", the same pair as in
    // pesoEstavel_data().
    QTest::newRow("toledo-cr em 3")
        << Formato::toledoCr << 2.318 << 3 << QStringLiteral("upx") << QStringLiteral("2.318");
    QTest::newRow("urano em 4") << Formato::urano << 0.651 << 4 << QStringLiteral("urano")
                                << QStringLiteral("0.651");
    QTest::newRow("elgin dp em 3")
        << Formato::elgin << 0.318 << 3 << QStringLiteral("elgin") << QStringLiteral("0.318");
    // Here the scale is only listened to, and the model is "urano";
    // cadaModeloConsultadoEmPedacos() asks for the same format as "urano-eot".
    QTest::newRow("urano-impressora em 5") << Formato::uranoImpressora << 2.04 << 5
                                           << QStringLiteral("urano") << QStringLiteral("2.040");
}

// A UART wakes the reader on the first byte: frames of a continuous scale reach the port in
// pieces and must still be weighed, each to the gram and once.
void TstDiagnostico::continuaEmPedacos() {
    QFETCH(Formato, formato);
    QFETCH(double, peso);
    QFETCH(int, pedacos);
    QFETCH(QString, modelo);
    QFETCH(QString, linha);

    SimuladorBalanca simulador;
    simulador.setFormato(formato);
    simulador.setPeso(peso);
    simulador.setModoContinuo(150);
    // Even in seven pieces a frame takes only about 60 ms from first to last, well within the 150
    // ms between frames, so two frames do not run into each other.
    simulador.setPedacos(pedacos, 10);
    QVERIFY(simulador.ligar());
    Execucao execucao({QStringLiteral("peso"), QStringLiteral("--porta"),
                       simulador.caminhoEscravo(), QStringLiteral("--modelo"), modelo,
                       QStringLiteral("--continua"), QStringLiteral("--segundos"),
                       QStringLiteral("3")});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 10000);
    QCOMPARE(execucao.erro(), QString());
    QCOMPARE(execucao.processo.exitCode(), 0);
    verificarGramatica(execucao.linhas);
    const QString todas = execucao.linhas.join(QLatin1Char('|'));
    QVERIFY2(execucao.quantas(QStringLiteral("peso ") + linha) >= 5, qPrintable(todas));
    // A frame cut short, or two pieces joined wrongly, would give another weight; every "peso"
    // line must be the expected one.
    QCOMPARE(execucao.linhas.filter(QRegularExpression(QStringLiteral("^peso "))).size(),
             execucao.quantas(QStringLiteral("peso ") + linha));
    QCOMPARE(execucao.quantas(QStringLiteral("estavel ") + linha), 1);
    // Counts stable lines of any weight, so a stable zero between two frames would fail here
    // although the check above passes.
    QCOMPARE(execucao.linhas.filter(QRegularExpression(QStringLiteral("^estavel"))).size(), 1);
}

void TstDiagnostico::errosDaBalanca_data() {
    QTest::addColumn<Condicao>("condicao");
    QTest::addColumn<bool>("silencioso");
    // The simulator's own mode. The program is never given --continua in these cases, so true
    // means that the two disagree.
    QTest::addColumn<bool>("continuaNoSimulador");
    QTest::addColumn<QString>("erro");
    QTest::newRow("balança muda") << Condicao::normal << true << false << textoSemResposta;
    // The message quotes the characters the scale sent in place of the digits, so they are part of
    // the expected text.
    QTest::newRow("peso negativo")
        << Condicao::negativo << false << false
        << QStringLiteral("Peso negativo.\nValor retornado pela balança: \"NNNNN\"");
    QTest::newRow("sobrecarga") << Condicao::sobrecarga << false << false
                                << QStringLiteral(
                                       "Peso acima\nValor retornado pela balança: \"SSSSS\"");
    QTest::newRow("balança contínua configurada como consultada")
        << Condicao::normal << false << true
        << QStringLiteral("Sua balança está configurada para leitura contínua. Marque a opção "
                          "\"Balança configurada para leitura contínua\" em Configurações > "
                          "Balança > \"Balança configurada para leitura contínua\".");
}

void TstDiagnostico::errosDaBalanca() {
    QFETCH(Condicao, condicao);
    QFETCH(bool, silencioso);
    QFETCH(bool, continuaNoSimulador);
    QFETCH(QString, erro);

    SimuladorBalanca simulador;
    simulador.setPeso(0.3);
    simulador.setCondicao(condicao);
    simulador.setSilencioso(silencioso);
    // In continuous mode a frame goes out every 50 ms without a request, which is how the program
    // can notice the wrong setting.
    simulador.setModoContinuo(continuaNoSimulador ? 50 : 0);
    QVERIFY(simulador.ligar());
    Execucao execucao({QStringLiteral("peso"), QStringLiteral("--porta"),
                       simulador.caminhoEscravo(), QStringLiteral("--segundos"),
                       QStringLiteral("8")});
    // The wait is no longer than the 8 s given to the run, so the program has to stop by itself on
    // the error instead of running to its end.
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 8000);
    QCOMPARE(execucao.erro(), QStringLiteral("erro: ") + erro + QLatin1Char('\n'));
    QCOMPARE(execucao.processo.exitCode(), 1);
    // Only stable weights are ruled out here; other output lines before the error are not checked.
    QCOMPARE(execucao.linhas.filter(QRegularExpression("^estavel")), QStringList());
}

void TstDiagnostico::errosDeUso_data() {
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("erro");
    // One string holds a whole command line: "peso|--porta|COM1" becomes three arguments.
    // Splitting at the bar allows spaces inside an argument, and reading it as UTF-8 keeps the
    // accent in "Automática".
    const auto args = [](const char *texto) { return QString::fromUtf8(texto).split('|'); };
    QTest::newRow("comando desconhecido")
        << args("pesar") << QStringLiteral("comando desconhecido: pesar (use --help)");
    QTest::newRow("porta inexistente")
        << args("peso|--porta|/dev/quilora-nao-existe|--segundos|2") << textoErroPorta;
    // When the automatic search finds nothing, the user sees the same text as for a named port
    // that cannot be opened.
    QTest::newRow("automática sem balança")
        << args("peso|--porta|Automática|--segundos|2") << textoErroPorta;
    QTest::newRow("sem porta") << args("peso|--segundos|2")
                               << QStringLiteral("informe a porta com --porta (o nome da porta "
                                                 "ou Automática)");
    // From here on the port is COM1, but the expected error is about the arguments and not
    // textoErroPorta: they are checked before the port is opened.
    QTest::newRow("opção desconhecida") << args("peso|--porta|COM1|--velocidade|9600")
                                        << QStringLiteral("opção desconhecida: --velocidade");
    QTest::newRow("baud não numérico") << args("peso|--porta|COM1|--baud|rápido")
                                       << QStringLiteral("valor inválido para --baud: rápido");
    // The value may also be joined with an equals sign: "--bits=9" is taken as option --bits with
    // value 9, and the message shows them apart.
    QTest::newRow("bits fora da faixa")
        << args("peso|--porta|COM1|--bits=9") << QStringLiteral("valor inválido para --bits: 9");
    QTest::newRow("modelo desconhecido") << args("peso|--porta|COM1|--modelo|balanca")
                                         << QStringLiteral("valor inválido para --modelo: balanca");
    QTest::newRow("paridade desconhecida") << args("peso|--porta|COM1|--paridade|par")
                                           << QStringLiteral("valor inválido para --paridade: par");
    QTest::newRow("stop bits desconhecido") << args("peso|--porta|COM1|--stop-bits|1")
                                            << QStringLiteral("valor inválido para --stop-bits: 1");
    // "-1" is taken as the value of --sleep although it begins with a dash, and is then refused
    // for its range.
    QTest::newRow("sleep negativo") << args("peso|--porta|COM1|--sleep|-1")
                                    << QStringLiteral("valor inválido para --sleep: -1");
    QTest::newRow("segundos zero") << args("peso|--porta|COM1|--segundos|0")
                                   << QStringLiteral("valor inválido para --segundos: 0");
    // The option is the last argument, so there is nothing left to take as its value.
    QTest::newRow("valor faltando")
        << args("peso|--porta") << QStringLiteral("falta o valor da opção --porta");
    // A switch without a value must refuse one instead of ignoring it, or "--continua=nao" would
    // quietly turn it on.
    QTest::newRow("continua com valor") << args("peso|--porta|COM1|--continua=sim")
                                        << QStringLiteral("a opção --continua não recebe valor");
    QTest::newRow("portas com opção")
        << args("portas|--todas") << QStringLiteral("o comando portas não aceita opções: --todas");
}

void TstDiagnostico::errosDeUso() {
    QFETCH(QStringList, argumentos);
    QFETCH(QString, erro);
    // The system's own ports are not scales: a list without any keeps "Automática" empty.
    Execucao execucao(argumentos, {QStringLiteral("/dev/quilora-nao-existe")});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 10000);
    QCOMPARE(execucao.erro(), QStringLiteral("erro: ") + erro + QLatin1Char('\n'));
    QCOMPARE(execucao.processo.exitCode(), 1);
    // A usage error leaves the standard output empty, so no result lines come before the message.
    QCOMPARE(execucao.linhas, QStringList());
}

QTEST_GUILESS_MAIN(TstDiagnostico)
#include "tst_diagnostico.moc"
