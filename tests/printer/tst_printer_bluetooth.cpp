/*
 * Runs the Bluetooth printing code against a scripted adapter and checks both the errors it raises
 * and the exact order of calls it makes. Tests drive a local PrinterBluetooth, which reaches the
 * adapter through the BluetoothInstance singleton, so connection state lives there and not in the
 * printer object. The adapter and the connections it hands out append to one shared log, which the
 * tests compare with an expected list. Because the singleton outlives a test, it must be reset
 * with a new adapter before the next one starts. The last tests check plugin selection by printer
 * type and the plugin base's defaults.
 */
#include "printer/bluetooth_instance.h"
#include "printer/i_printer_plugin.h"
#include "printer/printer_bluetooth.h"
#include "printer/printer_exception.h"
#include "printer/printer_plugin_base.h"
#include "support/coro_test.h"

#include <QTest>

// No Bluetooth peer can run here: a stand-in adapter records what the transport asks of it.
namespace {

// Held by shared pointer in both the adapter and its connections, so the order of calls across the
// two is kept and a connection can still log after the adapter is replaced.
struct Registro {
    QStringList chamadas;
};

class ConexaoFalsa : public IBluetoothConexao {
public:
    // The conectada flag is fixed by the adapter at creation; passing false yields a connection
    // that was handed out successfully yet reports itself as not connected.
    ConexaoFalsa(QString endereco, std::shared_ptr<Registro> registro, bool conectada)
        : m_endereco(std::move(endereco))
        , m_registro(std::move(registro))
        , m_conectada(conectada) {}
    bool isConnected() const override { return m_conectada; }
    // Does not check m_conectada: a write on a closed connection would be logged like any other,
    // so the caller's own check is what the tests see.
    QCoro::Task<> enviar(QByteArray bytes) override {
        m_registro->chamadas
            << QStringLiteral("enviar %1 %2").arg(m_endereco, QString::fromLatin1(bytes));
        co_return;
    }
    // The flag drops before the call is logged, and a repeated close would log a second entry,
    // which lets a test count closes.
    QCoro::Task<> fechar() override {
        m_conectada = false;
        m_registro->chamadas << QStringLiteral("fechar %1").arg(m_endereco);
        co_return;
    }

private:
    QString m_endereco;
    std::shared_ptr<Registro> m_registro;
    bool m_conectada;
};

// Scripted through its public fields: a test sets state, errors or paired devices before calling
// the printer, then reads registro. Calls are logged before an error is thrown, so failed attempts
// appear in the log too.
class AdapterFalso : public IBluetoothAdapter {
public:
    std::shared_ptr<Registro> registro = std::make_shared<Registro>();
    int estadoAtual = estadoLigado;
    // Error code the platform gives on connect ("" = none; "sem" = no implementation).
    QString erroAoConectar;
    // Takes the same codes as erroAoConectar but is thrown when the state is read, which comes
    // before connecting.
    QString erroNoEstado;
    QList<BluetoothDispositivo> pareados;
    // Copied into each new connection, so changing it does not affect connections already handed
    // out.
    bool conexoesConectadas = true;

    QCoro::Task<int> estado() override {
        registro->chamadas << QStringLiteral("estado");
        lancar(erroNoEstado);
        co_return estadoAtual;
    }
    // Turning on always succeeds at once and changes the state, so a later read would report the
    // adapter as on.
    QCoro::Task<> solicitarLigar() override {
        registro->chamadas << QStringLiteral("ligar");
        estadoAtual = estadoLigado;
        co_return;
    }
    QCoro::Task<QList<BluetoothDispositivo>> dispositivosPareados() override {
        registro->chamadas << QStringLiteral("pareados");
        co_return pareados;
    }
    QCoro::Task<std::shared_ptr<IBluetoothConexao>> conectar(QString endereco) override {
        registro->chamadas << QStringLiteral("conectar %1").arg(endereco);
        lancar(erroAoConectar);
        co_return std::make_shared<ConexaoFalsa>(endereco, registro, conexoesConectadas);
    }

private:
    // Called inside coroutine bodies, so the exception is stored in the task and surfaces where
    // the caller awaits it. The two special words are tested first; any other non-empty text
    // becomes a platform error with that text as its code, for example "connect_error".
    static void lancar(const QString &codigo) {
        if (codigo == QLatin1String("sem")) {
            throw BluetoothSemImplementacaoException(QStringLiteral("sem bluetooth serial"));
        }
        if (codigo == QLatin1String("outro")) {
            throw AppException(QStringLiteral("falha qualquer"));
        }
        if (!codigo.isEmpty()) {
            throw BluetoothPlataformaException(codigo, QStringLiteral("erro da plataforma"));
        }
    }
};

// Turns the outcome of a run into text that can be compared. A null pointer gives a marker instead
// of being rethrown, which would be undefined, so a missing error shows up as a plain mismatch.
// Exceptions not derived from AppException pass through.
QString mensagemDe(const std::exception_ptr &erro) {
    if (!erro) {
        return QStringLiteral("<sem erro>");
    }
    try {
        std::rethrow_exception(erro);
    } catch (const AppException &e) {
        return e.message();
    }
}

} // namespace

class TstPrinterBluetooth : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<AdapterFalso> m_adapter;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no connection, state or
    // log entry carries over from one to the next.
    void init() {
        m_adapter = std::make_shared<AdapterFalso>();
        BluetoothInstance::instance().reiniciar(m_adapter);
    }
    // Puts the real platform adapter back after the last test, so the singleton does not keep the
    // fake.
    void cleanupTestCase() {
        BluetoothInstance::instance().reiniciar(criarBluetoothAdapterDaPlataforma());
    }

    void reusaAConexaoDoMesmoEndereco();
    void outroEnderecoFechaAPrimeira();
    void adapterDesligadoELigadoAntes();
    void estadoIndeterminadoComConexaoAbertaDesconecta();
    void conectarDiretoComOutroDispositivoConectado();
    void semTextoDeConexao();
    void escreverSemConexao();
    void mapeamentoDeErros_data();
    void mapeamentoDeErros();
    void plataformaSemBluetooth();
    void dispositivosPareados();
    void disconnectGuardaOTexto();
    void getPrinter_data();
    void getPrinter();
    void pluginBase();
};

// Two prints to one address must share a single state read and a single connect; the second adds
// just its own write.
void TstPrinterBluetooth::reusaAConexaoDoMesmoEndereco() {
    PrinterBluetooth impressora;
    const QString a = QStringLiteral("AA:BB:CC:00:00:01");
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{a, QByteArray("um"), true})));
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{a, QByteArray("dois"), true})));
    // The parentheses around the list are needed because the preprocessor would otherwise split
    // the macro arguments at the commas inside the braces.
    QCOMPARE(m_adapter->registro->chamadas,
             (QStringList{QStringLiteral("estado"), QStringLiteral("conectar ") + a,
                          QStringLiteral("enviar %1 um").arg(a),
                          QStringLiteral("enviar %1 dois").arg(a)}));
}

void TstPrinterBluetooth::outroEnderecoFechaAPrimeira() {
    PrinterBluetooth impressora;
    const QString a = QStringLiteral("AA:BB:CC:00:00:01");
    const QString b = QStringLiteral("AA:BB:CC:00:00:02");
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{a, QByteArray("1"), true})));
    // Drops the entries of the first print so that the comparison below covers just the switch of
    // address.
    m_adapter->registro->chamadas.clear();
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{b, QByteArray("2"), true})));
    // The adapter state was read as on before, so it is not read again.
    QCOMPARE(m_adapter->registro->chamadas,
             (QStringList{QStringLiteral("fechar ") + a, QStringLiteral("conectar ") + b,
                          QStringLiteral("enviar %1 2").arg(b)}));
    QCOMPARE(BluetoothInstance::instance().stringConexao, std::optional<QString>(b));
    QCOMPARE(BluetoothInstance::instance().dispositivo->endereco, b);
}

// The state appears once in the expected log: after asking for the adapter to be turned on, the
// printer goes straight to connecting without reading the state again.
void TstPrinterBluetooth::adapterDesligadoELigadoAntes() {
    m_adapter->estadoAtual = IBluetoothAdapter::estadoDesligado;
    PrinterBluetooth impressora;
    const QString a = QStringLiteral("AA:BB:CC:00:00:01");
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{a, QByteArray("x"), true})));
    QCOMPARE(m_adapter->registro->chamadas,
             (QStringList{QStringLiteral("estado"), QStringLiteral("ligar"),
                          QStringLiteral("conectar ") + a, QStringLiteral("enviar %1 x").arg(a)}));
}

void TstPrinterBluetooth::estadoIndeterminadoComConexaoAbertaDesconecta() {
    PrinterBluetooth impressora;
    const QString a = QStringLiteral("AA:BB:CC:00:00:01");
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{a, QByteArray("x"), true})));
    // Changed after the print, since the connection has to be open first. Unlike a further print,
    // calling enable directly does read the state again, and an undetermined state closes the open
    // connection without raising an error.
    m_adapter->estadoAtual = IBluetoothAdapter::estadoIndeterminado;
    m_adapter->registro->chamadas.clear();
    QVERIFY(!CoroTest::executar(impressora.enable()));
    QCOMPARE(m_adapter->registro->chamadas,
             (QStringList{QStringLiteral("estado"), QStringLiteral("fechar ") + a}));
    QVERIFY(!BluetoothInstance::instance().conectado());
}

// Calling connect directly refuses a second address while a device is connected, whereas print
// closes the old connection first and then switches.
void TstPrinterBluetooth::conectarDiretoComOutroDispositivoConectado() {
    PrinterBluetooth impressora;
    QVERIFY(!CoroTest::executar(
        impressora.connect(PrintParams{QStringLiteral("AA:BB:CC:00:00:01"), {}, true})));
    const auto erro = CoroTest::executar(
        impressora.connect(PrintParams{QStringLiteral("AA:BB:CC:00:00:02"), {}, true}));
    QCOMPARE(mensagemDe(erro), QStringLiteral("Já existe um dispositivo bluetooth conectado."));
}

// Covers both an absent optional and one holding a null string. The empty log at the end shows
// that the text is checked before the adapter is touched, even for its state.
void TstPrinterBluetooth::semTextoDeConexao() {
    PrinterBluetooth impressora;
    for (const std::optional<QString> &conexao :
         {std::optional<QString>(), std::optional(QString())}) {
        const auto erro = CoroTest::executar(impressora.print(PrintParams{conexao, "x", true}));
        QCOMPARE(mensagemDe(erro), QStringLiteral("Conexão bluetooth não informado."));
    }
    QVERIFY(m_adapter->registro->chamadas.isEmpty());
}

// The library gave a connection that is not connected: nothing is written.
void TstPrinterBluetooth::escreverSemConexao() {
    m_adapter->conexoesConectadas = false;
    PrinterBluetooth impressora;
    const auto erro = CoroTest::executar(
        impressora.print(PrintParams{QStringLiteral("AA:BB:CC:00:00:01"), "x", true}));
    // Must precede the rethrow, as rethrowing a null exception pointer is undefined; QVERIFY
    // leaves the function when it fails.
    QVERIFY(erro);
    try {
        std::rethrow_exception(erro);
    } catch (const PrinterNoConnectionException &e) {
        QCOMPARE(e.message(), QStringLiteral("Conexão da impressora está indisponível."));
    }
    // State and connect entries are acceptable here; just a write would be wrong.
    for (const QString &chamada : m_adapter->registro->chamadas) {
        QVERIFY(!chamada.startsWith(QLatin1String("enviar")));
    }
}

// noEstado picks where the code is thrown: true for the state read, false for the connect.
// printerException tells whether the error must arrive translated into the printer's own type.
void TstPrinterBluetooth::mapeamentoDeErros_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("noEstado");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<bool>("printerException");
    QTest::newRow("sem implementacao ao conectar")
        << QStringLiteral("sem") << false
        << QStringLiteral("Este dispositivo não possui hardware para bluetooth.") << true;
    QTest::newRow("connect_error")
        << QStringLiteral("connect_error") << false
        << QStringLiteral("Não foi possível conectar à impressora.") << true;
    QTest::newRow("bluetooth_unavailable no estado")
        << QStringLiteral("bluetooth_unavailable") << true
        << QStringLiteral("A impressão bluetooth está indisponível.") << true;
    QTest::newRow("no_permissions")
        << QStringLiteral("no_permissions") << false
        << QStringLiteral("Permissão não concedida ao aplicativo.") << true;
    // Codes without a mapping keep the adapter's original message and type, as do unrelated
    // application errors in the next row.
    QTest::newRow("outro codigo passa")
        << QStringLiteral("device_busy") << false << QStringLiteral("erro da plataforma") << false;
    QTest::newRow("outro erro passa")
        << QStringLiteral("outro") << true << QStringLiteral("falha qualquer") << false;
}

void TstPrinterBluetooth::mapeamentoDeErros() {
    QFETCH(QString, codigo);
    QFETCH(bool, noEstado);
    QFETCH(QString, mensagem);
    QFETCH(bool, printerException);
    (noEstado ? m_adapter->erroNoEstado : m_adapter->erroAoConectar) = codigo;
    PrinterBluetooth impressora;
    const auto erro = CoroTest::executar(
        impressora.print(PrintParams{QStringLiteral("AA:BB:CC:00:00:01"), "x", true}));
    // Also guards the rethrow below: with no error the text would be "<sem erro>", which matches
    // no row, so the function returns here first.
    QCOMPARE(mensagemDe(erro), mensagem);
    bool ehPrinterException = false;
    try {
        // Only the type matters now. The catch-all swallows everything else and leaves the flag
        // false, which is what the two pass-through rows expect.
        std::rethrow_exception(erro);
    } catch (const PrinterException &) {
        ehPrinterException = true;
    } catch (...) {
    }
    QCOMPARE(ehPrinterException, printerException);
    // Whichever step failed, no half-open connection may remain in the singleton.
    QVERIFY(!BluetoothInstance::instance().conectado());
}

// The adapter of this platform: every path ends in the no-hardware message.
void TstPrinterBluetooth::plataformaSemBluetooth() {
    // Replaces the fake installed by init for this test alone; the next init installs a new one.
    BluetoothInstance::instance().reiniciar(criarBluetoothAdapterDaPlataforma());
    PrinterBluetooth impressora;
    const QString semHardware =
        QStringLiteral("Este dispositivo não possui hardware para bluetooth.");
    QCOMPARE(mensagemDe(CoroTest::executar(
                 impressora.print(PrintParams{QStringLiteral("AA:BB:CC:00:00:01"), "x", true}))),
             semHardware);
    QCOMPARE(mensagemDe(CoroTest::executar(impressora.enable())), semHardware);
    QVERIFY(!CoroTest::resultado(impressora.getPrintersDevices()).has_value());
    // The wrapper coroutine discards the result so the call can be run as a task without a value.
    // The printer is passed as a parameter, not captured, because parameters are copied into the
    // coroutine frame while captures would die with the temporary lambda.
    QCOMPARE(mensagemDe(CoroTest::executar([](PrinterBluetooth *p) -> QCoro::Task<> {
                 co_await p->getBoundedDevices();
             }(&impressora))),
             semHardware);
}

// Listing turns the adapter on when needed but never connects. A device without a name, like the
// second one, is still listed, under a placeholder name.
void TstPrinterBluetooth::dispositivosPareados() {
    m_adapter->estadoAtual = IBluetoothAdapter::estadoDesligado;
    m_adapter->pareados = {{QStringLiteral("MPT-II"), QStringLiteral("11:22:33:44:55:66")},
                           {std::nullopt, QStringLiteral("11:22:33:44:55:77")}};
    PrinterBluetooth impressora;
    const auto lista = CoroTest::resultado(impressora.getPrintersDevices());
    QVERIFY(lista.has_value());
    QCOMPARE(*lista, (QList<PrinterDevice>{
                         {QStringLiteral("MPT-II"), QStringLiteral("11:22:33:44:55:66"),
                          EnumPrinterType::bluetooth},
                         {QStringLiteral("Nome não encontrado"),
                          QStringLiteral("11:22:33:44:55:77"), EnumPrinterType::bluetooth}}));
    QCOMPARE(m_adapter->registro->chamadas,
             (QStringList{QStringLiteral("estado"), QStringLiteral("ligar"),
                          QStringLiteral("pareados")}));
}

// After a disconnect the device is cleared but the connection text stays, so the last address
// remains known.
void TstPrinterBluetooth::disconnectGuardaOTexto() {
    PrinterBluetooth impressora;
    const QString a = QStringLiteral("AA:BB:CC:00:00:01");
    QVERIFY(!CoroTest::executar(impressora.print(PrintParams{a, "x", true})));
    QVERIFY(!CoroTest::executar(impressora.disconnect()));
    QVERIFY(!BluetoothInstance::instance().conectado());
    QVERIFY(!BluetoothInstance::instance().dispositivo.has_value());
    QCOMPARE(BluetoothInstance::instance().stringConexao, std::optional<QString>(a));
    // A second disconnect has nothing to close.
    QVERIFY(!CoroTest::executar(impressora.disconnect()));
    QCOMPARE(m_adapter->registro->chamadas.count(QStringLiteral("fechar ") + a), 1);
}

// Rows hold either a class name or an error message, never both; the empty one tells getPrinter
// which outcome is expected. Type 9 stands for a value outside the supported ones.
void TstPrinterBluetooth::getPrinter_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("bluetooth") << 0 << QStringLiteral("PrinterBluetooth") << QString();
    QTest::newRow("usb") << 1 << QStringLiteral("PrinterUsbSerial") << QString();
    QTest::newRow("rede") << 2 << QStringLiteral("PrinterNetwork") << QString();
    QTest::newRow("sdk") << 3 << QString()
                         << QStringLiteral("Para o tipo SDK, utilize o kit_terminal.");
    QTest::newRow("desconhecido") << 9 << QString()
                                  << QStringLiteral("Comunicação com a impressora não suportada.");
}

void TstPrinterBluetooth::getPrinter() {
    QFETCH(int, tipo);
    QFETCH(QString, classe);
    QFETCH(QString, mensagem);
    const EnumPrinterType t(static_cast<EnumPrinterType::Valor>(tipo));
    try {
        const auto plugin = IPrinterPlugin::getPrinter(t);
        QVERIFY(plugin);
        const IPrinterPlugin &objeto = *plugin;
        // typeid on a reference gives the dynamic type. Its name may carry a compiler-specific
        // prefix, such as "16PrinterBluetooth" with GCC, so just the ending is compared.
        QVERIFY(QString::fromLatin1(typeid(objeto).name()).endsWith(classe));
        // Needed for the error rows: their empty class name matches any ending, so this is the
        // check that fails if a plugin is returned where an exception was due.
        QVERIFY(mensagem.isEmpty());
    } catch (const PrinterException &e) {
        QCOMPARE(e.message(), mensagem);
        QVERIFY(classe.isEmpty());
    }
    // The base class lookup must agree with the direct one: a value for rows without a message, a
    // failure for the others.
    const auto viaBase = CoroTest::resultado(PrinterPluginBase::getPluginByPrinterType(t));
    QCOMPARE(viaBase.has_value(), mensagem.isEmpty());
}

// Loading the inner printer succeeds without error, yet afterwards there is still none to report.
void TstPrinterBluetooth::pluginBase() {
    QVERIFY(!CoroTest::executar(PrinterPluginBase::loadInnerPrinter()));
    QVERIFY(!PrinterPluginBase::hasInnerPrinter());
    QVERIFY(!PrinterPluginBase::getInnerPrinterDevice().has_value());
}

// Creates a QCoreApplication, so the tests run without a display. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstPrinterBluetooth)
#include "tst_printer_bluetooth.moc"
