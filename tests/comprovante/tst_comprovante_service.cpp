#include "comprovante/barcode_utils.h"
#include "comprovante/comprovante_service.h"
#include "comprovante/impressao_comprovante_service.h"
#include "comprovante/parse_printer_device.h"
#include "printer/bluetooth_instance.h"
#include "printer/printer_exception.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/coro_test.h"
#include "support/impressora_captura.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The column count is left as novo() gives it; the tests below rely on it being 32.
ImpressoraConfigEntity rede(const QString &conexao) {
    ImpressoraConfigEntity i = ImpressoraConfigEntity::novo();
    i.habilitada = true;
    i.tipoComunicacaoImpressora = EnumPrinterType::network;
    i.ipComunicacao = conexao;
    return i;
}

// The path may name a FIFO or a plain file, since the sender just opens and writes it.
ImpressoraConfigEntity usb(const QString &caminho) {
    ImpressoraConfigEntity i = ImpressoraConfigEntity::novo();
    i.habilitada = true;
    i.tipoComunicacaoImpressora = EnumPrinterType::usbSerial;
    i.portaComunicacao = caminho;
    return i;
}

VinculacaoEntity empresa() {
    VinculacaoEntity v;
    v.nomeEmpresa = QStringLiteral("Quilora");
    v.cpfCnpj = QStringLiteral("11222333000181");
    return v;
}

// Passing {} gives a ticket without a service number, for tests where the number plays no part.
AtendimentoEntity atendimento(std::optional<QString> numero) {
    AtendimentoEntity a;
    a.produto.precoVenda = 59.9;
    a.qtd = 0.5;
    a.precoFinal = 29.95;
    a.numeroAtendimento = std::move(numero);
    a.precoVendaKg = 59.9;
    a.peso = 0.5;
    return a;
}

ComandasConfigEntity comandas(const QStringList &itens = {}) {
    return ComandasConfigEntity(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa, true,
                                itens);
}

// Takes its arguments by value because they must live in the coroutine frame: the callers pass
// temporaries, and the sending may suspend. The service is a local of the frame for the same
// reason.
QCoro::Task<> imprimir(AtendimentoEntity a, ImpressoraConfigEntity i, ComandasConfigEntity c) {
    ComprovanteService service;
    co_await service.imprimirComanda(std::move(a), empresa(), std::move(i), std::move(c));
}

// Class and message of an error.
QPair<QString, QString> falha(const std::exception_ptr &erro) {
    // No error gives two empty strings, so a test can compare the message with QString() to
    // require success.
    if (!erro) {
        return {};
    }
    try {
        std::rethrow_exception(erro);
    } catch (const AppException &e) {
        // typeid on the reference gives the class that was really thrown, so a subclass of the
        // expected exception does not match. The names are compiler-specific and are only compared
        // with those from nomeDe.
        return {QString::fromLatin1(typeid(e).name()), e.message()};
    }
}

template <typename T> QString nomeDe() {
    return QString::fromLatin1(typeid(T).name());
}

// An unreadable file gives the same empty result as an empty one; the caller's check on the first
// bytes catches both.
QByteArray lerArquivo(const QString &caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file beforehand because the USB path does not create a missing device. Returns an
// empty path if that fails.
QString criarDispositivo(const QTemporaryDir &dir) {
    const QString caminho = dir.filePath(QStringLiteral("lp0"));
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly) ? caminho : QString();
}

// The pause a modo1 printer gets, counted from the bytes it received.
qint64 esperaDe(const QByteArray &bytes) {
    // 140 ms for each line feed plus a base of 700 ms, or 1300 ms above 5000 bytes. Ten line feeds
    // in 5001 bytes give 1400 + 1300 = 2700 ms.
    return bytes.count('\n') * 140 + (bytes.size() <= 5000 ? 700 : 1300);
}

// A Bluetooth adapter stand-in that keeps what it was sent.
class AdapterGravador : public IBluetoothAdapter {
public:
    class Conexao : public IBluetoothConexao {
    public:
        // Keeps a plain pointer to the adapter, so the adapter must outlive its connections; the
        // test holds it in a shared_ptr throughout.
        explicit Conexao(AdapterGravador *dono)
            : m_dono(dono) {}
        bool isConnected() const override { return true; }
        QCoro::Task<> enviar(QByteArray bytes) override {
            // Appends, so a ticket sent in several pieces is still read back as one.
            m_dono->enviado += bytes;
            co_return;
        }
        QCoro::Task<> fechar() override { co_return; }

    private:
        AdapterGravador *m_dono;
    };

    QStringList enderecos;
    QByteArray enviado;

    // Reports the adapter as on, so printing can go straight to connecting.
    QCoro::Task<int> estado() override { co_return estadoLigado; }
    QCoro::Task<> solicitarLigar() override { co_return; }
    // No paired devices: the test passes only if printing connects by the stored address without
    // needing this list.
    QCoro::Task<QList<BluetoothDispositivo>> dispositivosPareados() override {
        co_return QList<BluetoothDispositivo>{};
    }
    QCoro::Task<std::shared_ptr<IBluetoothConexao>> conectar(QString endereco) override {
        enderecos << endereco;
        co_return std::make_shared<Conexao>(this);
    }
};

} // namespace

class TstComprovanteService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs these slots in declaration order and pairs each "_data" slot with the test of
    // the same name.
    void redeImprimeAComanda();
    void desabilitadaFalhaAntesDeConectar();
    void numeroGrandeDemaisNaoImprime();
    void usbNoWorkerSemBloquearQuemChama();
    void errosDoWorkerVoltamInalterados();
    void tiposRecusados_data();
    void tiposRecusados();
    void bluetoothUsaOEnderecoDoRegistro();
    void esperaAposEnvio_data();
    void esperaAposEnvio();
    void modo1EsperaDepoisDoEnvio_data();
    void modo1EsperaDepoisDoEnvio();
    void textoDeConexao_data();
    void textoDeConexao();
    void parseFromPrinterDevice_data();
    void parseFromPrinterDevice();
    void textosNaoLevamComandos();
};

// The control bytes (and DEL) of a ticket, in order: only the builder's own commands.
QByteArray bytesDeControle(const QByteArray &bytes) {
    QByteArray controle;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0xE7 would be negative there and
        // count as a control byte.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            controle += c;
        }
    }
    return controle;
}

// A company name, a service number and comanda items holding printer commands (ESC @ reset,
// GS V cut, ESC p cash drawer, DLE DC4 pulse) print as their text: the printer gets the same
// commands as for the same texts without those bytes.
void TstComprovanteService::textosNaoLevamComandos() {
    // Prints one ticket to a fresh capturing server and returns the bytes. A failed print or a
    // timeout gives an empty array, which the caller rejects before comparing.
    const auto imprimirCom = [](const QString &nome, const QString &numero,
                                const QStringList &itens) {
        ImpressoraCaptura captura;
        VinculacaoEntity v = empresa();
        v.nomeEmpresa = nome;
        ComprovanteService service;
        const auto erro = CoroTest::executar(service.imprimirComanda(
            atendimento(numero), v, rede(captura.conexao()), comandas(itens)));
        // The sender can finish before the server has read everything, so the bytes are taken only
        // once the connection has been closed.
        if (erro || !QTest::qWaitFor([&captura] { return captura.encerradas == 1; }, 20000)) {
            return QByteArray();
        }
        return captura.recebido;
    };
    // The name is split into two literals because "\x01" directly followed by "Ce" would be read
    // as one longer hex escape. The NUL in the number survives, as QStringLiteral takes its length
    // from the literal and not from a terminator.
    const QByteArray hostil =
        imprimirCom(QStringLiteral("Praça\x1b@\x1dV\x01"
                                   "Central\r\t\x7f"),
                    QStringLiteral("#12\x1bp\x00\x19\xfa"),
                    {QStringLiteral("Suco\x10\x14\x01\x01\x08"), QStringLiteral("\x1b")});
    // The same texts without their control bytes; "@", "V" and "p" remain as ordinary letters. The
    // item that was a lone ESC becomes empty but keeps its place, so both tickets have the same
    // number of lines.
    const QByteArray limpo =
        imprimirCom(QStringLiteral("Praça@VCentral"), QStringLiteral("#12p\xfa"),
                    {QStringLiteral("Suco"), QString()});
    QVERIFY(!hostil.isEmpty() && !limpo.isEmpty());
    // Compares values and order, so one control byte too many, too few or out of place is enough
    // to fail.
    QCOMPARE(bytesDeControle(hostil), bytesDeControle(limpo));
    QVERIFY(!hostil.contains("\x1d"));
    QVERIFY(!hostil.contains("\x1bp"));
    QVERIFY(!hostil.contains('\x10'));
    // The single reset is the one the ticket starts with.
    QCOMPARE(hostil.count("\x1b@"), 1);
    const QString textos = LeitorCodigoBarras::ler(hostil).textos().join(QLatin1Char('|'));
    QVERIFY2(textos.contains(QStringLiteral("Praca@VCentral")), qPrintable(textos));
    // Accented letters print without their accent: \xfa is "ú" and comes out as "u", just as
    // "Praça" above becomes "Praca".
    QVERIFY2(textos.contains(QStringLiteral("Atendimento: #12pu")), qPrintable(textos));
}

void TstComprovanteService::redeImprimeAComanda() {
    ImpressoraCaptura captura;
    ImpressoraConfigEntity config = rede(captura.conexao());
    config.imprimirCodigoBarras = true;
    QVERIFY(!CoroTest::executar(
        imprimir(atendimento(QStringLiteral("#12")), config, comandas({QStringLiteral("Suco")}))));
    // The coroutine may end before the server has noticed the close, so the test waits for it
    // before reading the bytes.
    QTRY_COMPARE(captura.encerradas, 1);
    const auto lido = LeitorCodigoBarras::ler(captura.recebido);
    QCOMPARE(lido.erros, QStringList());
    QCOMPARE(lido.cortes, 1);
    QCOMPARE(lido.codigos(), QStringList{QStringLiteral("2000000000121")});
    QVERIFY(lido.textos().contains(QStringLiteral("Atendimento: #12")));
    // Item lines are padded to the full 32 columns, so the bare word would not match.
    QVERIFY(lido.textos().contains(QStringLiteral("Suco").leftJustified(32)));
}

void TstComprovanteService::desabilitadaFalhaAntesDeConectar() {
    ImpressoraCaptura captura;
    ImpressoraConfigEntity config = rede(captura.conexao());
    config.habilitada = false;
    const auto erro =
        CoroTest::executar(imprimir(atendimento(QStringLiteral("1")), config, comandas()));
    QCOMPARE(falha(erro), qMakePair(nomeDe<PrinterDisabledException>(),
                                    QStringLiteral("Impressora não habilitada.")));
    // Leaves a moment for a connection that should not happen to show up before it is ruled out.
    QTest::qWait(200);
    QCOMPARE(captura.conexoes, 0);
}

void TstComprovanteService::numeroGrandeDemaisNaoImprime() {
    ImpressoraCaptura captura;
    ImpressoraConfigEntity config = rede(captura.conexao());
    config.imprimirCodigoBarras = true;
    const auto erro = CoroTest::executar(
        imprimir(atendimento(QStringLiteral("123456789012")), config, comandas()));
    QCOMPARE(falha(erro),
             qMakePair(nomeDe<BarcodeException>(),
                       QStringLiteral("EAN-13 precisa de 12 dígitos antes do dígito verificador")));
    QTest::qWait(200);
    // The ticket is laid out before the printer is contacted, so a number that is too long leaves
    // no half-printed paper.
    QCOMPARE(captura.conexoes, 0);

    // The limit belongs to the bar code alone: with the option off, the same 12 digits print as
    // text.
    config.imprimirCodigoBarras = false;
    QVERIFY(!CoroTest::executar(
        imprimir(atendimento(QStringLiteral("123456789012")), config, comandas())));
    QTRY_COMPARE(captura.encerradas, 1);
    const auto lido = LeitorCodigoBarras::ler(captura.recebido);
    QVERIFY(lido.textos().contains(QStringLiteral("Atendimento: 123456789012")));
    QCOMPARE(lido.imagens.size(), 0);
}

// The device is a FIFO read on this thread. The ticket is bigger than the FIFO holds, so a
// sending that blocked this thread could never finish.
void TstComprovanteService::usbNoWorkerSemBloquearQuemChama() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("impressora"));
    QCOMPARE(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
    // Opened before printing starts: a non-blocking open for reading returns at once without a
    // writer, and the writer then finds a reader instead of waiting for one.
    const int leitor = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(leitor >= 0);
    QByteArray recebido;
    QSocketNotifier notificador(leitor, QSocketNotifier::Read);
    // Runs on this thread's event loop while executar waits, so the FIFO is emptied only as long
    // as the thread is not blocked.
    connect(&notificador, &QSocketNotifier::activated, this, [&recebido, leitor] {
        char buffer[8192];
        const ssize_t n = ::read(leitor, buffer, sizeof(buffer));
        if (n > 0) {
            recebido.append(buffer, n);
        }
    });
    QStringList itens;
    // Enough items to pass the 100 KiB checked below; a Linux pipe holds 64 KiB by default.
    for (int i = 0; i < 1500; ++i) {
        itens << QStringLiteral("Item %1").arg(i);
    }
    const auto erro = CoroTest::executar(
        imprimir(atendimento(QStringLiteral("7")), usb(caminho), comandas(itens)));
    // Turned off before the loop below reads the descriptor directly and before it is closed, as a
    // notifier must not watch a closed descriptor.
    notificador.setEnabled(false);
    // What the worker wrote last may still sit in the FIFO.
    char resto[8192];
    ssize_t n;
    // The descriptor is non-blocking, so read ends the loop with 0 when the writer has closed or
    // -1 when nothing is waiting.
    while ((n = ::read(leitor, resto, sizeof(resto))) > 0) {
        recebido.append(resto, n);
    }
    ::close(leitor);
    QCOMPARE(falha(erro).second, QString());
    QVERIFY(recebido.size() > 100 * 1024);
    const auto lido = LeitorCodigoBarras::ler(recebido);
    QCOMPARE(lido.erros, QStringList());
    QCOMPARE(lido.inicializacoes, 1);
    QCOMPARE(lido.cortes, 1);
    // The last item, counting from 0; finding it shows that the end of the ticket arrived too.
    QVERIFY(lido.textos().contains(QStringLiteral("Item 1499").leftJustified(32)));
}

void TstComprovanteService::errosDoWorkerVoltamInalterados() {
    QTemporaryDir dir;
    const auto erro = CoroTest::executar(
        imprimir(atendimento({}), usb(dir.filePath(QStringLiteral("nao-existe"))), comandas()));
    // The exception thrown on the worker reaches the caller with its class and message unchanged.
    QCOMPARE(falha(erro), qMakePair(nomeDe<PrinterException>(),
                                    QStringLiteral("A conexão serial não foi iniciada.")));
    // A missing device must not be created: the ticket would land in an ordinary file and the
    // print would seem to succeed.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nao-existe"))));
    ImpressoraConfigEntity semPorta = usb(QString());
    // Clears the optional itself. A missing port and an empty path are different cases, and the
    // missing one has its own message.
    semPorta.portaComunicacao.reset();
    QCOMPARE(
        falha(CoroTest::executar(imprimir(atendimento({}), semPorta, comandas()))),
        qMakePair(nomeDe<PrinterException>(), QStringLiteral("A porta serial não foi informada.")));
}

void TstComprovanteService::tiposRecusados_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("sdk") << 3 << QStringLiteral("Para o tipo SDK, utilize o kit_terminal.");
    QTest::newRow("desconhecido") << 7
                                  << QStringLiteral("Comunicação com a impressora não suportada.");
}

void TstComprovanteService::tiposRecusados() {
    QFETCH(int, tipo);
    QFETCH(QString, mensagem);
    ImpressoraConfigEntity config = rede(QStringLiteral("127.0.0.1:9"));
    // The number is cast straight to the enum so that a value without a supported connection, like
    // 7, can be tried as well.
    config.tipoComunicacaoImpressora = static_cast<EnumPrinterType::Valor>(tipo);
    const auto erro = CoroTest::executar(imprimir(atendimento({}), config, comandas()));
    QCOMPARE(falha(erro).second, mensagem);
}

void TstComprovanteService::bluetoothUsaOEnderecoDoRegistro() {
    auto adapter = std::make_shared<AdapterGravador>();
    BluetoothInstance::instance().reiniciar(adapter);
    ImpressoraConfigEntity config = ImpressoraConfigEntity::novo();
    config.habilitada = true;
    config.tipoComunicacaoImpressora = EnumPrinterType::bluetooth;
    config.serialImpressora = QStringLiteral("00:11:22:33:44:55");
    const auto erro = CoroTest::executar(imprimir(atendimento({}), config, comandas()));
    BluetoothInstance::instance().reiniciar(criarBluetoothAdapterDaPlataforma());
    QCOMPARE(falha(erro).second, QString());
    QCOMPARE(adapter->enderecos, QStringList{QStringLiteral("00:11:22:33:44:55")});
    const auto lido = LeitorCodigoBarras::ler(adapter->enviado);
    QCOMPARE(lido.cortes, 1);
    // Thirteen spaces, since (32 - 7 + 1) / 2 = 13, and nothing after the name.
    QCOMPARE(lido.textos().first(), QStringLiteral("             Quilora"));
}

void TstComprovanteService::esperaAposEnvio_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("tamanho");
    QTest::addColumn<int>("avancos");
    QTest::addColumn<int>("esperaMs");
    // 30 x 140 + 700 = 4900 ms. The rows with 5000 and 5001 bytes sit on both sides of the size
    // limit, and the other modes do not wait at all.
    QTest::newRow("modo1 4000 bytes, 30 LF") << 1 << 4000 << 30 << 4900;
    QTest::newRow("modo1 5000 bytes, nenhum LF") << 1 << 5000 << 0 << 700;
    QTest::newRow("modo1 5001 bytes, 10 LF") << 1 << 5001 << 10 << 2700;
    QTest::newRow("modo1 todos LF") << 1 << 200 << 200 << 28700;
    QTest::newRow("padrao") << 0 << 4000 << 30 << 0;
    QTest::newRow("modo2") << 2 << 4000 << 30 << 0;
    QTest::newRow("modo3") << 6 << 4000 << 30 << 0;
}

void TstComprovanteService::esperaAposEnvio() {
    QFETCH(int, modo);
    QFETCH(int, tamanho);
    QFETCH(int, avancos);
    QFETCH(int, esperaMs);
    QByteArray bytes(tamanho, 'x');
    for (int i = 0; i < avancos; ++i) {
        // Spreads the line feeds over the buffer. The positions stay distinct because avancos
        // never exceeds tamanho, and with 0 line feeds the loop does not run, so nothing is
        // divided by zero.
        bytes[i * tamanho / avancos] = '\n';
    }
    ImpressoraConfigEntity config = ImpressoraConfigEntity::novo();
    // Looks the mode up by its stored value, not its position: modo3 has the value 6.
    config.configuracao = *EnumPrinterMode::getByValue(modo);
    QCOMPARE(ImpressaoComprovanteService::esperaAposEnvio(bytes, config, ComandosImpressora(modo)),
             std::chrono::milliseconds(esperaMs));
}

void TstComprovanteService::modo1EsperaDepoisDoEnvio_data() {
    QTest::addColumn<bool>("viaUsb");
    QTest::newRow("rede") << false;
    QTest::newRow("usb, espera no worker") << true;
}

// The operation completes only after the pause that follows the sending.
void TstComprovanteService::modo1EsperaDepoisDoEnvio() {
    QFETCH(bool, viaUsb);
    ImpressoraCaptura captura;
    QTemporaryDir dir;
    const QString caminho = criarDispositivo(dir);
    // The capturing server is created for the USB row too, because its clock times both cases.
    ImpressoraConfigEntity config = viaUsb ? usb(caminho) : rede(captura.conexao());
    config.configuracao = EnumPrinterMode::modo1;
    const qint64 inicio = captura.agoraMs();
    // The configuration is a parameter and not a capture: parameters are copied into the coroutine
    // frame, captures stay in the lambda object.
    const auto erro = CoroTest::executar([](ImpressoraConfigEntity c) -> QCoro::Task<> {
        ComprovanteService service;
        co_await service.imprimirTeste(std::move(c), empresa());
    }(config));
    const qint64 fim = captura.agoraMs();
    QCOMPARE(falha(erro).second, QString());
    const QByteArray bytes = viaUsb ? lerArquivo(caminho) : captura.recebido;
    // These first bytes show that the mode 1 commands were used, and they reject an empty result.
    QVERIFY(bytes.startsWith(QByteArray("\n\x1b\x21\x01")));
    const qint64 espera = esperaDe(bytes);
    // Makes sure there is a pause long enough to measure. Up to 5000 bytes this takes at least ten
    // line feeds: 700 + 10 x 140 = 2100 ms.
    QVERIFY(espera > 2000);
    // A plain file does not tell when writing ended, so the USB case counts from the start. The
    // network case counts from the close the server saw.
    const qint64 envioTerminou = viaUsb ? inicio : captura.encerradaEmMs;
    // The capturing server notices the close a little after the sender finished; a missing
    // pause would leave almost nothing here, so a margin for that lag still catches it.
    QVERIFY2(fim - envioTerminou >= espera - 150,
             qPrintable(QStringLiteral("%1 ms, espera %2").arg(fim - envioTerminou).arg(espera)));
    QVERIFY2(fim - inicio < espera + 3000, qPrintable(QString::number(fim - inicio)));
}

void TstComprovanteService::textoDeConexao_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<std::optional<QString>>("texto");
    QTest::newRow("bluetooth") << 0 << std::optional<QString>(QStringLiteral("serial"));
    QTest::newRow("usb") << 1 << std::optional<QString>(QStringLiteral("porta"));
    QTest::newRow("rede") << 2 << std::optional<QString>(QStringLiteral("ip"));
    QTest::newRow("sdk") << 3 << std::optional<QString>();
}

void TstComprovanteService::textoDeConexao() {
    QFETCH(int, tipo);
    QFETCH(std::optional<QString>, texto);
    ImpressoraConfigEntity config = ImpressoraConfigEntity::novo();
    config.tipoComunicacaoImpressora = static_cast<EnumPrinterType::Valor>(tipo);
    // All three fields are filled, so the result shows that the type picks the field; SDK gives no
    // text although the others are set.
    config.serialImpressora = QStringLiteral("serial");
    config.portaComunicacao = QStringLiteral("porta");
    config.ipComunicacao = QStringLiteral("ip");
    QCOMPARE(ImpressaoComprovanteService::getStringConnectionImpressora(config), texto);
}

void TstComprovanteService::parseFromPrinterDevice_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<std::optional<QString>>("serial");
    QTest::addColumn<std::optional<QString>>("porta");
    QTest::addColumn<std::optional<QString>>("ip");
    const std::optional<QString> nada;
    const std::optional<QString> endereco(QStringLiteral("endereco"));
    // The same address goes in each time, and just the field that belongs to the type may receive
    // it. The other two must stay without a value.
    QTest::newRow("bluetooth") << 0 << endereco << nada << nada;
    QTest::newRow("usb") << 1 << nada << endereco << nada;
    QTest::newRow("rede") << 2 << nada << nada << endereco;
}

void TstComprovanteService::parseFromPrinterDevice() {
    QFETCH(int, tipo);
    QFETCH(std::optional<QString>, serial);
    QFETCH(std::optional<QString>, porta);
    QFETCH(std::optional<QString>, ip);
    const PrinterDevice device{QStringLiteral("Termica"), QStringLiteral("endereco"),
                               static_cast<EnumPrinterType::Valor>(tipo)};
    const ImpressoraConfigEntity e = PrinterPluginBaseApp::parseFromPrinterDevice(device);
    // The result is a configuration without an id or a creation time.
    QCOMPARE(e.base().id, QString());
    QVERIFY(!e.base().dataHoraCriado.has_value());
    QCOMPARE(e.tipoComunicacaoImpressora.value(), tipo);
    QCOMPARE(e.nomeImpressora, QStringLiteral("Termica"));
    QCOMPARE(e.serialImpressora, serial);
    QCOMPARE(e.portaComunicacao, porta);
    QCOMPARE(e.ipComunicacao, ip);
    // A device that was just found starts out disabled, with 32 columns on 58 mm paper and the
    // optional features off.
    QVERIFY(!e.habilitada);
    QCOMPARE(e.numeroColunas, 32);
    QCOMPARE(e.tamanhoBobinaImpressora, EnumTamanhoBobinaImpressora::bobina58MM);
    QCOMPARE(e.configuracao, EnumPrinterMode::desabilitado);
    QVERIFY(!e.aumentarFonteImpressao);
    QVERIFY(!e.miniPdvElgin);
    QVERIFY(!e.imprimirCodigoBarras);
}

// A QCoreApplication is enough here: its event loop drives the coroutines, the notifier and the
// waits.
QTEST_GUILESS_MAIN(TstComprovanteService)
#include "tst_comprovante_service.moc"
