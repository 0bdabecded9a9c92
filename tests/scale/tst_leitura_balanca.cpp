/*
 * Checks the reading of serial scales at three levels: the parser on raw bytes, one
 * request-and-answer exchange, and the long-running monitors. A pseudo-terminal plays the scale: a
 * test queues or streams answer bytes on it, and a device opened on its port is given to a polled
 * reading, a polling monitor or a listening monitor. Results come back as a pair of optional value
 * and exception, or through callbacks gathered in a small recorder. The big answer table shares
 * one configured device between its rows, while the other port tests create their own terminal. A
 * device has to be opened and configured before it is read, and it is moved into the monitor,
 * which then owns it. The recorder has to outlive the monitor, because the callbacks point into
 * it.
 */
#include "scale_test_utils.h"
#include "support/balanca_pty.h"
#include "support/plugin_registro.h"

#include "scale/balanca_exception.h"
#include "scale/layout_leitura.h"
#include "scale/leitura_balanca.h"
#include "scale/montador_quadros.h"
#include "scale/serial_plugin.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr char stx = 0x02;
constexpr char etx = 0x03;

// Wraps a payload in STX and ETX. The length is not checked, which lets tests build frames of the
// wrong size such as curto("0050"), as well as the longer Elgin and Filizola ones.
QByteArray curto(const QByteArray &cinco) {
    return QByteArray(1, stx) + cinco + QByteArray(1, etx);
}
// Same idea with CR as the end mark, and the length is again left to the caller: longo("0050") is
// a deliberately short frame in the answer table.
QByteArray longo(const QByteArray &seis) {
    return QByteArray(1, stx) + seis + "\r";
}

// Expected outcome of an answer row. leitura stands for the error that carries the scale's answer
// along with its message, balanca for a plain BalancaException, and instavel for the one the
// monitors ignore.
enum class Falha { nenhuma, instavel, leitura, balanca };

// Gives back a device ready for a reading, or nullptr when opening or configuring fails, so
// callers check the pointer before going on. On failure the unique_ptr destroys the half-prepared
// device on the way out.
std::unique_ptr<IDispositivoSerial> abrirConfigurado(const QString &porta,
                                                     std::optional<int> timeoutMillis = {}) {
    auto dispositivo =
        SerialPlugin::instance().obterDispositivoPelaPlataforma(porta, timeoutMillis);
    if (!dispositivo->garantirPortaAberta()) {
        return nullptr;
    }
    // configPort reports failure through its result: a value that tests true means the port was
    // not configured.
    if (CoroTest::executar(dispositivo->configPort(9600, 8, 0, 1))) {
        return nullptr;
    }
    return dispositivo;
}

// What a monitor reported.
struct Registro {
    // erros and traces grow together, so the entry at one index in both lists belongs to the same
    // report.
    QList<double> pesos;
    QList<std::exception_ptr> erros;
    QStringList traces;

    // The callback captures this. A Registro must therefore stay in place and be declared before
    // its monitor, so that the monitor is destroyed first and cannot call into a dead recorder.
    LeituraBalanca::OnPeso onPeso() {
        return [this](double peso) { pesos << peso; };
    }
    LeituraBalanca::OnError onError() {
        return [this](const std::exception_ptr &erro, const QString &trace) {
            erros << erro;
            traces << trace;
        };
    }
};

} // namespace

// Lets QTest carry Falha through a data column and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(Falha)

class TstLeituraBalanca : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // QTest pairs the names: respostas_data fills a table and respostas then runs once for each
    // row. A slot ending in _data is not run as a test of its own, so renaming one slot means
    // renaming its partner.
    void respostas_data();
    void respostas();
    void textosDosErros();
    void uranoFallback_data();
    void uranoFallback();
    void respostasLongasEmTempoLinear_data();
    void respostasLongasEmTempoLinear();
    void leituraJuntaQuadroCortado_data();
    void leituraJuntaQuadroCortado();
    void leituraDesisteDeQuadroQueNaoTermina();
    void respostaEmOutroFormato_data();
    void respostaEmOutroFormato();
    void olhadasEPausas_data();
    void olhadasEPausas();
    void quadrosEmPedacos_data();
    void quadrosEmPedacos();
    void quadrosPendentesLimitados();

    void pollingCadenciaDeProducao();
    void pollingIgnoraInstabilidadeEParaNoPrimeiroErro();
    void pollingNuncaSobrepoeLeituras();
    void pollingRespostasRepetidas();
    void respostasContamZeroMasNaoInstabilidade();
    void disposeDuranteLeituraSilencia();
    void onErrorPodeDescartarOMonitor();
    void monitorarPesoDetectaLeituraContinua();
    void monitorarPesoPollingPelaPorta();
    void listenParseiaChunks();
    void listenTempoLimite();
    void listenDesconectar();

private:
    // One configured pseudo-terminal for the whole answer table (configuring takes 400 ms).
    std::unique_ptr<BalancaPty> m_balanca;
    // Declared after the terminal so that implicit destruction also closes the device before its
    // other end disappears.
    std::unique_ptr<IDispositivoSerial> m_dispositivo;
};

// A failed QVERIFY here makes QTest skip the test functions, so respostas can use both members
// without checking them again. The terminal comes first because the device needs its port name.
void TstLeituraBalanca::initTestCase() {
    m_balanca = std::make_unique<BalancaPty>();
    QVERIFY(m_balanca->valido());
    m_dispositivo = abrirConfigurado(m_balanca->porta());
    QVERIFY(m_dispositivo);
}

// Closes the device while the terminal behind it still exists, the reverse of the order in
// initTestCase.
void TstLeituraBalanca::cleanupTestCase() {
    m_dispositivo.reset();
    m_balanca.reset();
}

// For failure rows peso is a filler 0.0 that is not compared. mensagem is the bare message,
// without the line quoting the scale's answer; resposta is that quoted answer and is filled in
// only for Falha::leitura rows.
void TstLeituraBalanca::respostas_data() {
    QTest::addColumn<int>("modelo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("peso");
    QTest::addColumn<Falha>("falha");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("resposta");

    const int toledo = EnumModeloBalanca::toledo;
    const int filizola = EnumModeloBalanca::filizola;
    const int urano = EnumModeloBalanca::urano;
    const int uranoEot = EnumModeloBalanca::uranoEot;
    const QString instavel = TextosBalanca::pesoInstavel;
    const QString ilegivel = TextosBalanca::respostaIlegivel;

    // Digits without a decimal point are grams: 00500 is 500 g, so 0.5 kg.
    QTest::newRow("ETX frame in grams")
        << toledo << curto("00500") << 0.5 << Falha::nenhuma << QString() << QString();
    // With a decimal point the number is already in kg, so 01.250 is not divided by 1000.
    QTest::newRow("CR frame in kg")
        << toledo << longo("01.250") << 1.25 << Falha::nenhuma << QString() << QString();
    QTest::newRow("upx speaks Toledo") << int(EnumModeloBalanca::upx) << curto("01000") << 1.0
                                       << Falha::nenhuma << QString() << QString();
    QTest::newRow("elgin speaks Toledo") << int(EnumModeloBalanca::elgin) << longo("00.750") << 0.75
                                         << Falha::nenhuma << QString() << QString();
    QTest::newRow("filizola speaks Toledo") << int(EnumModeloBalanca::filizola) << curto("02500")
                                            << 2.5 << Falha::nenhuma << QString() << QString();
    // Frames queue up in the port's buffer, and the newest one is the current weight: 00000
    // followed by 00350 gives 0.35, not 0.
    QTest::newRow("two frames: the last wins") << toledo << curto("00000") + curto("00350") << 0.35
                                               << Falha::nenhuma << QString() << QString();
    // The unfinished frame at the end does not hide the complete one before it. The literal is
    // split after \x02 because a hex escape takes in all the hex digits that follow; "\x02004"
    // would be read as a single escape.
    QTest::newRow("cut frame after a complete one")
        << toledo
        << curto("00350") + QByteArray("\x02"
                                       "004")
        << 0.35 << Falha::nenhuma << QString() << QString();
    QTest::newRow("noise before the frame") << toledo << QByteArray("\x15\r\n") + curto("00120")
                                            << 0.12 << Falha::nenhuma << QString() << QString();
    // A minus sign in the number is an ordinary negative value and is returned as -0.5. It is the
    // status letter N that turns a reading into an error, as the rows below show.
    QTest::newRow("sign and blanks")
        << toledo << curto(" -0.5") << -0.5 << Falha::nenhuma << QString() << QString();
    QTest::newRow("unstable I") << toledo << curto("IIIII") << 0.0 << Falha::instavel << instavel
                                << QString();
    // Without a complete frame there is nothing to weigh. The outcome is the unstable error rather
    // than a parse error, so that a monitor goes on polling.
    QTest::newRow("cut frame only") << toledo
                                    << QByteArray("\x02"
                                                  "005")
                                    << 0.0 << Falha::instavel << instavel << QString();
    // Four characters fit neither the ETX nor the CR form, so both frames are passed over and the
    // answer holds no weight.
    QTest::newRow("wrong frame lengths") << toledo << curto("0050") + longo("0050") << 0.0
                                         << Falha::instavel << instavel << QString();
    // The quoted answer is the payload alone, without STX and ETX.
    QTest::newRow("negative N") << toledo << curto("N0000") << 0.0 << Falha::leitura
                                << TextosBalanca::pesoNegativo << QStringLiteral("N0000");
    QTest::newRow("overload S") << toledo << curto("S0000") << 0.0 << Falha::leitura
                                << TextosBalanca::pesoAcima << QStringLiteral("S0000");
    // The mirror of the earlier two-frame row: the good 0.5 in the first frame must not cover up
    // the status of the newer one.
    QTest::newRow("negative only in the last frame")
        << toledo << curto("00500") + curto("N0000") << 0.0 << Falha::leitura
        << TextosBalanca::pesoNegativo << QStringLiteral("N0000");
    // Status letters hold in every frame shape: a moving weight is no parse error that would
    // stop the polling.
    QTest::newRow("CR frame IIIIII is unstable")
        << toledo << longo("IIIIII") << 0.0 << Falha::instavel << instavel << QString();
    // The last frame is chosen by its position in the bytes, not by its kind: the ETX frame here
    // comes after a CR frame and decides.
    QTest::newRow("the last frame's status decides")
        << toledo << longo("00.500") + curto("IIIII") << 0.0 << Falha::instavel << instavel
        << QString();
    QTest::newRow("CR frame negative") << toledo << longo("N00000") << 0.0 << Falha::leitura
                                       << TextosBalanca::pesoNegativo << QStringLiteral("N00000");
    // The unit makes the payload eight characters long, so a fixed five or six characters before
    // the end mark would not find this weight.
    QTest::newRow("Toledo kg suffix")
        << toledo << curto("01.250kg") << 1.25 << Falha::nenhuma << QString() << QString();
    QTest::newRow("Toledo kg suffix after blanks, CR LF")
        << toledo << QByteArray("\x02 1.250 kg\r\n") << 1.25 << Falha::nenhuma << QString()
        << QString();
    // Six characters before ETX, where the plain Toledo form has five. The decimal point marks
    // them as kg, giving 1.006 rather than 1006 g.
    QTest::newRow("Elgin DP decimal point and ETX")
        << int(EnumModeloBalanca::elgin) << curto("01.006") << 1.006 << Falha::nenhuma << QString()
        << QString();
    QTest::newRow("Elgin DP unstable") << int(EnumModeloBalanca::elgin) << curto("IIIIII") << 0.0
                                       << Falha::instavel << instavel << QString();
    QTest::newRow("Filizola decimal comma")
        << filizola << curto("01,250") << 1.25 << Falha::nenhuma << QString() << QString();
    // Eighteen digits in three groups of six: 001250, 012990 and 016237. The first group is the
    // weight, 1250 g or 1.25 kg; reading the whole run as one number would be far off.
    QTest::newRow("Filizola weight, price and total")
        << filizola << curto("001250012990016237") << 1.25 << Falha::nenhuma << QString()
        << QString();
    QTest::newRow("Filizola long frame with a point")
        << filizola << curto("00.35000.9900.35") << 0.35 << Falha::nenhuma << QString()
        << QString();
    // The error quotes the six-character weight field, N00000, and not the whole
    // eighteen-character payload.
    QTest::newRow("Filizola long frame negative")
        << filizola << curto("N00000012990000000") << 0.0 << Falha::leitura
        << TextosBalanca::pesoNegativo << QStringLiteral("N00000");
    // The tail of a frame cut before this answer is no weight of its own.
    QTest::newRow("tail of a cut frame")
        << toledo << QByteArray("250\x03") << 0.0 << Falha::instavel << instavel << QString();
    // Number conversions commonly accept the text "nan". Such a value would fail every later
    // comparison without a message, so it has to end as an invalid number. The quoted text keeps
    // its leading blanks.
    QTest::newRow("NaN is no weight")
        << toledo << curto("  NaN") << 0.0 << Falha::leitura
        << QStringLiteral("Número inválido: \"  NaN\"") << QStringLiteral("  NaN");
    // A byte above 0x7F spoils the whole answer even when a valid 0.5 frame stands next to it,
    // because it points to a wrong baud rate, and then the digits cannot be relied on either.
    QTest::newRow("byte 0x80 beside a valid frame")
        << toledo << curto("00500") + QByteArray("\x80") << 0.0 << Falha::balanca << ilegivel
        << QString();
    // The same rule inside a frame. The literal is split so that the zeros after \xff do not
    // become part of the escape.
    QTest::newRow("byte 0xFF inside a frame") << toledo
                                              << curto("00\xff"
                                                       "00")
                                              << 0.0 << Falha::balanca << ilegivel << QString();

    QTest::newRow("Urano kg with dot") << urano << QByteArray("PESO L: 1.234 kg\r\n") << 1.234
                                       << Falha::nenhuma << QString() << QString();
    QTest::newRow("Urano decimal comma") << urano << QByteArray("PESO L: 0,500 kg\r\n") << 0.5
                                         << Falha::nenhuma << QString() << QString();
    // The unit decides the scale here, not the decimal point: 350 g becomes 0.35.
    QTest::newRow("Urano grams") << urano << QByteArray("PESO L: 350 g\r\n") << 0.35
                                 << Falha::nenhuma << QString() << QString();
    // The TARA line between the two weights is no weight, and the later PESO line replaces the
    // earlier one, so the result is 2.5 and neither 1.0 nor 0.
    QTest::newRow("Urano last line wins")
        << urano << QByteArray("PESO L: 1.000 kg\r\nTARA: 0,000 kg\r\nPESO L: 2,500 kg\r\n") << 2.5
        << Falha::nenhuma << QString() << QString();
    // There is no PESO label in this line, so the looser search tested in uranoFallback supplies
    // the number.
    QTest::newRow("Urano fallback") << urano << QByteArray("ST,GS,+0.500kg\r\n") << 0.5
                                    << Falha::nenhuma << QString() << QString();
    // The fallback skips the leading +0.000 and takes 1,250 from the second line, with its comma
    // read as a decimal point.
    QTest::newRow("Urano fallback first positive")
        << urano << QByteArray("US,GS,+0.000kg\r\nST,GS,+1,250kg\r\n") << 1.25 << Falha::nenhuma
        << QString() << QString();
    // A zero found by the fallback is a real reading of an empty scale, so it comes back as 0.0
    // and not as unstable.
    QTest::newRow("Urano fallback all zero") << urano << QByteArray("ST,GS,+0.000kg\r\n") << 0.0
                                             << Falha::nenhuma << QString() << QString();
    // A PESO label with nothing before the unit must not end the search as an invalid number; the
    // next line still gives 0,350.
    QTest::newRow("Urano blank PESO falls back")
        << urano << QByteArray("PESO L:  kg\r\nUS,NT,+0,350kg\r\n") << 0.35 << Falha::nenhuma
        << QString() << QString();
    QTest::newRow("Urano no weight")
        << urano << QByteArray("TARA\r\n") << 0.0 << Falha::instavel << instavel << QString();
    // The fallback insists on three decimals. A number cut or printed as 0.50 is ignored, which
    // leaves the answer without a weight.
    QTest::newRow("Urano two decimals is no weight")
        << urano << QByteArray("ST,GS,+0.50kg\r\n") << 0.0 << Falha::instavel << instavel
        << QString();
    // The message quotes the bad number alone, 1x5, while the attached answer is the whole text
    // with its CR LF.
    QTest::newRow("Urano not a number")
        << urano << QByteArray("PESO L: 1x5 kg\r\n") << 0.0 << Falha::leitura
        << QStringLiteral("Número inválido: \"1x5\"") << QStringLiteral("PESO L: 1x5 kg\r\n");
    QTest::newRow("Urano byte 0x80") << urano << QByteArray("PESO L: 1.234 kg\x80") << 0.0
                                     << Falha::balanca << ilegivel << QString();
    // Printer-style lines: ESC codes around the text, "*" before PESO when the weight is stable.
    const QByteArray estavel("\x1b"
                             "E\x01\x1b!\x30*PESO: 5,10kg\x1b!\x00\x1b"
                             "E\x00\r\n");
    QTest::newRow("Urano printer-style stable")
        << urano << estavel << 5.1 << Falha::nenhuma << QString() << QString();
    QTest::newRow("Urano EOT printer-style stable")
        << uranoEot << estavel << 5.1 << Falha::nenhuma << QString() << QString();
    // The weight 5,12 is readable, but the blank where the stable form has "*" marks it as moving,
    // so the number must not be returned.
    QTest::newRow("Urano printer-style moving")
        << urano << QByteArrayLiteral("\x1b!\x30 PESO: 5,12kg\x1b!\x00\r\n") << 0.0
        << Falha::instavel << instavel << QString();
    // The 0x80 here is the argument of an ESC ! command. It has to be dropped with that command
    // before the check for bytes above 0x7F, or a good answer would be reported as unreadable.
    QTest::newRow("Urano ESC parameter above 0x7F is no text")
        << uranoEot << QByteArrayLiteral("\x1b!\x80*PESO: 0,500kg\x1b!\x00\r\n") << 0.5
        << Falha::nenhuma << QString() << QString();
    QTest::newRow("Urano EOT plain line") << uranoEot << QByteArray("PESO L: 0,750 kg\r\n") << 0.75
                                          << Falha::nenhuma << QString() << QString();
    // Near the 4 KiB size that the timing test uses; here the point is the outcome, which is no
    // weight and hence unstable.
    QTest::newRow("Urano 4000 blanks") << urano << QByteArray(4000, ' ') + "\r\n"
                                       << 0.0 << Falha::instavel << instavel << QString();
}

// Every answer once through the parser and once as a real answer on a pseudo-terminal to a
// polled reading, which must send exactly one 0x05 and give the same result.
void TstLeituraBalanca::respostas() {
    QFETCH(int, modelo);
    QFETCH(QByteArray, bytes);
    QFETCH(double, peso);
    QFETCH(Falha, falha);
    QFETCH(QString, mensagem);
    QFETCH(QString, resposta);

    BalancaPty &balanca = *m_balanca;
    const BalancaConfig config =
        ScaleTest::config(*EnumModeloBalanca::getByValue(modelo), balanca.porta(), 20);
    // The rows switch models on one shared terminal, so it must first learn which request byte to
    // count. A byte it does not expect would turn up in outrosBytes below.
    balanca.definirPedido(config.modeloBalanca->bytePedido());
    // The device is shared too, so it is flushed before this row's answer is queued, which keeps
    // the rows apart.
    m_dispositivo->flush();
    // The request counter runs on across the rows, so only its increase says anything about this
    // one.
    const int pedidosAntes = balanca.pedidos();
    balanca.enfileirar(bytes);

    const auto [lido, erroPty] =
        ScaleTest::executar(LeituraBalanca::_enviaComandoLeResposta(*m_dispositivo, config));
    QCOMPARE(balanca.pedidos(), pedidosAntes + 1);
    QCOMPARE(balanca.outrosBytes(), QByteArray());

    // The direct parse is brought into the same shape as the coroutine's result, a value or an
    // exception, so that one loop can check both.
    std::optional<double> direto;
    std::exception_ptr erroDireto;
    try {
        direto = LayoutLeitura::all(bytes, config);
    } catch (...) {
        erroDireto = std::current_exception();
    }

    // First pass: the parser's own result. Second pass: the one that came through the terminal.
    // Both have to satisfy the same row.
    for (const auto &[valor, erro] : {std::pair(direto, erroDireto), std::pair(lido, erroPty)}) {
        if (falha == Falha::nenhuma) {
            QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
            QVERIFY(valor);
            // An absolute tolerance also suits the rows that expect 0.0, where a relative
            // comparison would ask for exact equality.
            QVERIFY2(qAbs(*valor - peso) < 1e-9, qPrintable(QString::number(*valor)));
            continue;
        }
        QVERIFY(erro);
        QVERIFY(!valor);
        // The full text of a leitura error joins both columns: "Peso negativo." and N0000 become
        // "Peso negativo.", a line break, then the label with "N0000" in quotes. Below,
        // e.message() is compared without that second line.
        QCOMPARE(mensagemDoErro(erro),
                 falha == Falha::leitura
                     ? mensagem + "\nValor retornado pela balança: \"" + resposta + "\""
                     : mensagem);
        try {
            std::rethrow_exception(erro);
        } catch (const LeituraBalancaPesoInstavelException &) {
            QCOMPARE(falha, Falha::instavel);
        } catch (const LeituraBalancaException &e) {
            QCOMPARE(falha, Falha::leitura);
            QCOMPARE(e.message(), mensagem);
            QCOMPARE(e.resposta(), resposta);
        } catch (const BalancaNoDataAvailableException &) {
            // This handler has to stand before the one for BalancaException, its base class. The
            // two carry the same text when an answer is unreadable, so with the order swapped a
            // reading that received nothing would pass as Falha::balanca.
            QFAIL("an answer was there");
        } catch (const BalancaException &e) {
            QCOMPARE(falha, Falha::balanca);
            QCOMPARE(e.message(), mensagem);
        }
    }
}

// Pins the exact wording and line breaks that the user sees, so a change to a text has to be made
// here on purpose as well.
void TstLeituraBalanca::textosDosErros() {
    const LeituraBalancaException negativo(TextosBalanca::pesoNegativo, QStringLiteral("N0000"));
    QCOMPARE(negativo.toString(),
             QStringLiteral("Peso negativo.\nValor retornado pela balança: \"N0000\""));
    // The line quoting the scale's answer must occur once. A message that already contained it
    // before toString adds it would give 2.
    QCOMPARE(negativo.toString()
                 .split('\n')
                 .filter(QRegularExpression(QStringLiteral("^Valor retornado pela balança: ")))
                 .size(),
             1);
    QCOMPARE(LeituraBalancaPesoInstavelException().toString(), QStringLiteral("Peso instável"));
    QCOMPARE(LeituraBalancaErroPorta().toString(),
             QStringLiteral("Não foi possível iniciar a comunicação com a balança.\n\nVerifique:\n"
                            "- Se a balança está conectada.\n- Se a porta de comunicação está "
                            "correta."));
    const BalancaNoDataAvailableException semDados;
    QCOMPARE(semDados.toString(),
             QStringLiteral("Não foi possível interpretar a resposta da balança.\n\nVerifique:\n"
                            "- Se a velocidade de comunicação (baud rate) está correto."));
    // Handlers written for BalancaException also have to receive the error for a silent scale, so
    // the inheritance itself is tested.
    QVERIFY(dynamic_cast<const BalancaException *>(&semDados));
    QCOMPARE(mensagemDoErro(std::make_exception_ptr(BalancaException(QStringLiteral("x")))),
             QStringLiteral("x"));
}

// The fallback returns text, not a number: the sign stays and a comma becomes a point. The nenhum
// column tells "nothing found" apart from an empty string, which esperado alone could not do.
void TstLeituraBalanca::uranoFallback_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<bool>("nenhum");
    QTest::newRow("comma turned to point") << "ST,GS,+0,500kg"
                                           << "+0.500" << false;
    // Of 0.000, 2.000 and 3.000 the second is chosen: zeros are skipped and the search does not go
    // on to the last positive number.
    QTest::newRow("first positive wins") << "ST,GS,+0.000kg US,GS,+2.000kg ST,GS,+3.000kg"
                                         << "+2.000" << false;
    // With 0.000 and -1.000 no number is positive, so the last match is returned, even though it
    // is below zero.
    QTest::newRow("last when none positive") << "ST,GS,+0.000kg ST,GS,-1.000kg"
                                             << "-1.000" << false;
    QTest::newRow("case-insensitive status and unit") << "st, 12.345 G"
                                                      << "12.345" << false;
    // At most six digits are taken before the decimal point. For 1234567.890 the match therefore
    // starts at the 2, and the leading 1 is lost rather than the whole number refused.
    QTest::newRow("seven integer digits keep six") << "1234567.890"
                                                   << "234567.890" << false;
    QTest::newRow("no three decimals") << "PESO 12.3 kg" << QString() << true;
    QTest::newRow("empty") << "" << QString() << true;
}

void TstLeituraBalanca::uranoFallback() {
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QFETCH(bool, nenhum);
    const auto resultado = LayoutLeitura::uranoFallback(texto);
    // For the rows that expect nothing this is the whole test; the text is compared only when
    // there is one.
    QCOMPARE(!resultado.has_value(), nenhum);
    if (resultado) {
        QCOMPARE(*resultado, esperado);
    }
}

// Each row repeats something that looks like the start of a weight, or of its surroundings, but
// mostly leads nowhere. Patterns that retry from every position take time growing with the square
// of the length on such input, or worse.
void TstLeituraBalanca::respostasLongasEmTempoLinear_data() {
    QTest::addColumn<QByteArray>("bytes");
    const auto repetido = [](const QByteArray &parte) {
        QByteArray texto;
        // Leaves room for the closing CR LF within 4096 bytes. ", " fits 2047 times, which makes
        // 4094 bytes and 4096 with the ending; "PESO " fits 818 times, making 4092 in total.
        while (texto.size() + parte.size() <= 4096 - 2) {
            texto += parte;
        }
        return texto + "\r\n";
    };
    QTest::newRow("4000 blanks") << QByteArray(4000, ' ') + "\r\n";
    QTest::newRow("blanks and commas") << repetido(", ");
    QTest::newRow("PESO without colon") << repetido("PESO ");
    QTest::newRow("PESO colon without unit") << repetido("PESO: ");
    QTest::newRow("one PESO, then blanks") << "PESO: " + QByteArray(4080, ' ') + "\r\n";
    QTest::newRow("star and ESC") << repetido("*\x1b!");
    QTest::newRow("digits without decimals") << repetido("1234567");
    QTest::newRow("two decimals") << repetido("1,12 ");
    // 4070 digits followed by an x: a long candidate that fails only at its very end, the costly
    // case for a search that then starts again one digit later.
    QTest::newRow("long number in PESO") << "PESO: " + QByteArray(4070, '1') + "x kg\r\n";
    QTest::newRow("ST US prefixes") << repetido("ST,US, ");
    QTest::newRow("STX without end") << repetido("\x02");
    QTest::newRow("STX and blanks") << repetido("\x02     ");
    QTest::newRow("frames") << repetido("\x02"
                                        "00500\x03");
}

// Any answer up to 4 KiB is parsed in well under 10 ms by every model: the scale's answer is
// parsed on the UI thread twice a second. The best of five runs, so a busy machine does not
// decide.
void TstLeituraBalanca::respostasLongasEmTempoLinear() {
    // Guards the table itself: a row over 4 KiB would measure something the limit below does not
    // promise.
    QFETCH(QByteArray, bytes);
    QVERIFY(bytes.size() <= 4096);
    // Each row goes to every model, including those whose format it does not resemble, since a
    // wrongly configured scale can send just that.
    for (const EnumModeloBalanca &modelo : EnumModeloBalanca::values()) {
        BalancaConfig config;
        config.modeloBalanca = modelo;
        // Starts at the largest value so that the first run replaces it.
        qint64 melhor = std::numeric_limits<qint64>::max();
        for (int vez = 0; vez < 5; ++vez) {
            QElapsedTimer relogio;
            relogio.start();
            try {
                // Many of these answers hold no weight, so an exception is a normal end here, and
                // the cost of throwing it counts in the measured time.
                LayoutLeitura::all(bytes, config);
            } catch (const AppException &) {
            }
            // Timed together with the parse, so the two share the 10 ms limit.
            LayoutLeitura::quadroAberto(bytes, modelo);
            melhor = std::min(melhor, relogio.nsecsElapsed());
        }
        // 10'000'000 ns is 10 ms. A failure names the model and the best time, as the row alone
        // does not tell which format was slow.
        QVERIFY2(melhor < 10'000'000,
                 qPrintable(QStringLiteral("%1: %2 ns").arg(modelo.nome()).arg(melhor)));
    }
}

// The cuts lie where a hasty reader would go wrong: right after the start mark, just before the
// end mark, or inside the number.
void TstLeituraBalanca::leituraJuntaQuadroCortado_data() {
    QTest::addColumn<int>("modelo");
    QTest::addColumn<QList<QByteArray>>("pedacos");
    QTest::addColumn<double>("peso");
    QTest::newRow("Toledo ETX frame in three pieces")
        << int(EnumModeloBalanca::toledo) << QList<QByteArray>{"\x02", "012", "34\x03"} << 1.234;
    // The whole number is there after the first piece and just the CR is missing; the frame still
    // counts as open until it arrives.
    QTest::newRow("Toledo CR frame cut before CR") << int(EnumModeloBalanca::upx)
                                                   << QList<QByteArray>{"\x02"
                                                                        "01.250",
                                                                        "\r"}
                                                   << 1.25;
    QTest::newRow("Elgin DP cut after STX")
        << int(EnumModeloBalanca::elgin) << QList<QByteArray>{"\x02", "01.006\x03"} << 1.006;
    // Ten digits, then eight. The weight field 001250 is already complete in the first piece, but
    // the frame has to be waited for until its ETX.
    QTest::newRow("Filizola long frame in two pieces") << int(EnumModeloBalanca::filizola)
                                                       << QList<QByteArray>{"\x02"
                                                                            "0012500129",
                                                                            "90016237\x03"}
                                                       << 1.25;
    // Taken alone, the first piece ends in 0,3. Joined with the second it reads 0,350, so parsing
    // too early would lose the 50 g.
    QTest::newRow("Urano line cut in the number")
        << int(EnumModeloBalanca::urano) << QList<QByteArray>{"PESO L: 0,3", "50 kg\r\n"} << 0.35;
    // QByteArrayLiteral keeps the zero byte inside the last piece. Building it from a plain C
    // string would stop at that byte and drop the line end after it.
    QTest::newRow("Urano EOT printer-style line in pieces")
        << int(EnumModeloBalanca::uranoEot)
        << QList<QByteArray>{"\x1b!\x30*PES", "O: 2,50", QByteArrayLiteral("0kg\x1b!\x00\r\n")}
        << 2.5;
}

// A frame that reaches the port in pieces, well apart (a loaded machine, a slow line), is read
// whole in polled mode, by the reading coroutine and by the polling monitor alike.
void TstLeituraBalanca::leituraJuntaQuadroCortado() {
    QFETCH(int, modelo);
    QFETCH(QList<QByteArray>, pedacos);
    QFETCH(double, peso);

    BalancaPty balanca;
    QVERIFY(balanca.valido());
    BalancaConfig config =
        ScaleTest::config(*EnumModeloBalanca::getByValue(modelo), balanca.porta(), 20);
    // Far above the 120 ms that three pieces need, so a slow machine does not run into the limit
    // and turn the row into an unstable reading.
    config.tempoLimite = 3000;
    balanca.definirPedido(config.modeloBalanca->bytePedido());
    // Pieces 60 ms apart: the first look (after 20 ms) finds only the first piece.
    const BalancaPty::Resposta resposta{pedacos, 0ms, 60ms};
    balanca.enfileirar(resposta);
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    const auto [lido, erro] =
        ScaleTest::executar(LeituraBalanca::_enviaComandoLeResposta(*dispositivo, config));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    QVERIFY(lido);
    QCOMPARE(*lido, peso);
    // Waiting for the rest of a frame must not send another request, since a second answer would
    // then mix with the first.
    QCOMPARE(balanca.pedidos(), 1);
    QCOMPARE(balanca.outrosBytes(), QByteArray());

    // Three more copies, one for each weight expected from the monitor, which takes over the same
    // device.
    for (int i = 0; i < 3; ++i) {
        balanca.enfileirar(resposta);
    }
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        config, std::move(dispositivo), registro.onPeso(), registro.onError(), 30ms);
    QTRY_COMPARE_WITH_TIMEOUT(registro.pesos.size(), 3, 5000);
    // Three whole weights in a row also show that nothing of one cut answer was left behind to
    // disturb the next.
    QCOMPARE(registro.pesos, (QList<double>{peso, peso, peso}));
    QVERIFY(registro.erros.isEmpty());
    QCOMPARE(balanca.outrosBytes(), QByteArray());
}

// A frame whose end never comes is given up at the scale's time limit as unstable (the
// monitors ignore it) instead of holding the reading.
void TstLeituraBalanca::leituraDesisteDeQuadroQueNaoTermina() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    BalancaConfig config = ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 20);
    config.tempoLimite = 300;
    // STX and three digits, then silence: the start of a frame is there, so the reading keeps
    // waiting instead of giving up after its usual looks.
    balanca.enfileirar(QByteArray("\x02"
                                  "003"));
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    QElapsedTimer relogio;
    relogio.start();
    const auto [lido, erro] =
        ScaleTest::executar(LeituraBalanca::_enviaComandoLeResposta(*dispositivo, config));
    const qint64 decorrido = relogio.elapsed();
    QVERIFY(!lido);
    QVERIFY_THROWS_EXCEPTION(LeituraBalancaPesoInstavelException, std::rethrow_exception(erro));
    // The lower bound shows that the 300 ms limit was used up, with 10 ms of timer slack; the wide
    // upper bound allows for a loaded machine.
    QVERIFY2(decorrido >= 290 && decorrido < 2000, qPrintable(QString::number(decorrido)));
}

// continua chooses the mode: true streams the answer to a listening monitor, false gives it as the
// reply to each polling request.
void TstLeituraBalanca::respostaEmOutroFormato_data() {
    QTest::addColumn<int>("modelo");
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<bool>("continua");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("Toledo lida como Urano")
        << int(EnumModeloBalanca::urano) << curto("00500") << false
        << QStringLiteral("A balança respondeu, mas não no formato Urano");
    QTest::newRow("Urano lida como Toledo")
        << int(EnumModeloBalanca::toledo) << QByteArray("PESO L: 0,500 kg\r\n") << false
        << QStringLiteral("A balança respondeu, mas não no formato Toledo");
    QTest::newRow("4000 espaços numa Urano")
        << int(EnumModeloBalanca::urano) << QByteArray(4000, ' ') + "\r\n"
        << false << QStringLiteral("A balança respondeu, mas não no formato Urano");
    // The trailing STX opens a frame that the next copy of the line seems to close with its CR.
    // The joined bytes therefore hold something framed like a weight whose content is none, which
    // must still count as the wrong format.
    QTest::newRow("contínua: Urano lida como Elgin")
        << int(EnumModeloBalanca::elgin) << QByteArray("PESO L: 0,500 kg\r\n\x02") << true
        << QStringLiteral("A balança respondeu, mas não no formato Elgin");
}

// A scale that answers, but never in the configured model's format, is told as such after a
// few answers instead of leaving the monitor silent until someone cancels it. A moving weight
// of the right format is never taken for it.
void TstLeituraBalanca::respostaEmOutroFormato() {
    QFETCH(int, modelo);
    QFETCH(QByteArray, resposta);
    QFETCH(bool, continua);
    QFETCH(QString, mensagem);

    BalancaPty balanca;
    QVERIFY(balanca.valido());
    const BalancaConfig config =
        ScaleTest::config(*EnumModeloBalanca::getByValue(modelo), balanca.porta(), 10);
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    // Declared after registro so that it is destroyed first, also when a failed check leaves the
    // function early.
    std::unique_ptr<MonitorPesoSubscription> monitor;
    if (continua) {
        balanca.enviarContinuamente(resposta, 40ms);
        monitor = LeituraBalanca::monitorarPesoListen(config, std::move(dispositivo),
                                                      registro.onPeso(), registro.onError());
    } else {
        // A default answer is repeated for each request, unlike enfileirar, whose entries are used
        // up one by one. The monitor has to see the wrong format several times before it reports
        // it.
        balanca.definirPadrao(resposta);
        monitor = LeituraBalanca::monitorarPesoPolling(config, std::move(dispositivo),
                                                       registro.onPeso(), registro.onError(), 30ms);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!registro.erros.isEmpty(), 5000);
    QCOMPARE(mensagemDoErro(registro.erros.first()), mensagem);
    QVERIFY(registro.pesos.isEmpty());
    if (!continua) {
        // Each request brings one answer, so the number of requests is the number of answers
        // tolerated. One more would mean that polling went on after the error.
        QCOMPARE(balanca.pedidos(), LeituraBalanca::respostasSemFormato);
    }
    // Ends the first monitor before the second half sets up its own terminal and recorder.
    monitor.reset();

    // The right format, moving all along: silence, no error.
    BalancaPty outra;
    QVERIFY(outra.valido());
    const BalancaConfig certa =
        ScaleTest::config(*EnumModeloBalanca::getByValue(modelo), outra.porta(), 10);
    auto porta = abrirConfigurado(outra.porta());
    QVERIFY(porta);
    // A moving weight looks different per family: a PESO line without "*" for the Urano models,
    // the status letters IIIII for the others.
    outra.definirPadrao(certa.modeloBalanca->linhasUrano()
                            ? QByteArrayLiteral("\x1b!\x00 PESO: 1,000kg\r\n")
                            : curto("IIIII"));
    Registro quieto;
    auto monitorCerto = LeituraBalanca::monitorarPesoPolling(
        certa, std::move(porta), quieto.onPeso(), quieto.onError(), 30ms);
    // Six rounds of moving answers give the wrong-format count time to go up by mistake; the two
    // checks after this need it to have stayed quiet.
    QTRY_VERIFY_WITH_TIMEOUT(outra.pedidos() >= 6, 5000);
    QVERIFY(quieto.erros.isEmpty());
    QVERIFY(quieto.pesos.isEmpty());
}

void TstLeituraBalanca::olhadasEPausas_data() {
    QTest::addColumn<int>("sleep");
    QTest::addColumn<int>("atrasoResposta"); // -1: the scale stays silent
    QTest::addColumn<bool>("responde");
    QTest::addColumn<int>("minimoMs");
    QTest::addColumn<int>("maximoMs");
    // Five looks without any pause: an answer 40 ms late is not waited for.
    QTest::newRow("sleep 0, late answer") << 0 << 40 << false << 0 << 30;
    // Each look follows a pause of 40 ms, so five looks take about 200 ms. 190 allows for early
    // timers, 330 for a loaded machine.
    QTest::newRow("sleep 40, silent: five looks") << 40 << -1 << false << 190 << 330;
    // The looks drift on a loaded machine (each pause starts after the last look), so the answer
    // sent at 130 ms may be caught by the fourth look or the fifth; never before it is sent.
    QTest::newRow("sleep 40, answer between the later looks") << 40 << 130 << true << 130 << 230;
    // The answer is there at once but is first looked for after one pause, hence about 40 ms and
    // not 0.
    QTest::newRow("sleep 40, answer at once") << 40 << 0 << true << 38 << 90;
}

void TstLeituraBalanca::olhadasEPausas() {
    QFETCH(int, sleep);
    QFETCH(int, atrasoResposta);
    QFETCH(bool, responde);
    QFETCH(int, minimoMs);
    QFETCH(int, maximoMs);

    BalancaPty balanca;
    QVERIFY(balanca.valido());
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    // With -1 nothing is queued, so the terminal counts the request but sends nothing back.
    if (atrasoResposta >= 0) {
        balanca.enfileirar(
            BalancaPty::Resposta{{curto("00250")}, std::chrono::milliseconds(atrasoResposta)});
    }
    const BalancaConfig config =
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), sleep);
    QElapsedTimer relogio;
    relogio.start();
    const auto [peso, erro] =
        ScaleTest::executar(LeituraBalanca::_enviaComandoLeResposta(*dispositivo, config));
    // Taken before the checks below, because QTRY_COMPARE may itself wait and would add to the
    // time.
    const qint64 decorrido = relogio.elapsed();
    QVERIFY2(decorrido >= minimoMs && decorrido <= maximoMs,
             qPrintable(QString::number(decorrido)));
    // With sleep 0 the reading can end before the terminal has noticed the request, so the count
    // is waited for.
    QTRY_COMPARE(balanca.pedidos(), 1);
    if (responde) {
        QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
        QCOMPARE(*peso, 0.25);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(BalancaNoDataAvailableException, std::rethrow_exception(erro));
    // The user sees the same text for a silent scale as for an unreadable answer; the exception
    // type is what tells them apart.
    QCOMPARE(mensagemDoErro(erro), TextosBalanca::respostaIlegivel);
}

// No port is involved here: the pieces go straight into the assembler, which shows where frames
// are cut without depending on timing.
void TstLeituraBalanca::quadrosEmPedacos_data() {
    QTest::addColumn<int>("modelo");
    QTest::addColumn<QList<QByteArray>>("pedacos");
    // What each group of complete frames parses to, in order.
    QTest::addColumn<QStringList>("leituras");

    const int toledo = EnumModeloBalanca::toledo;
    const int urano = EnumModeloBalanca::urano;
    const QString ilegivel = TextosBalanca::respostaIlegivel;
    // Seven pieces: STX, five digits and ETX. The first six must give nothing back, and the
    // seventh releases the frame as 1.234.
    QList<QByteArray> bytePorByte;
    for (const char byte : curto("01234")) {
        bytePorByte << QByteArray(1, byte);
    }

    QTest::newRow("ETX frame in two reads") << toledo
                                            << QList<QByteArray>{"\x02"
                                                                 "00",
                                                                 "300\x03"}
                                            << QStringList{"0.3"};
    QTest::newRow("ETX frame byte by byte") << toledo << bytePorByte << QStringList{"1.234"};
    QTest::newRow("CR frame in two reads") << toledo
                                           << QList<QByteArray>{"\x02"
                                                                "01.2",
                                                                "34\r"}
                                           << QStringList{"1.234"};
    // The first call returns the finished 00100 frame and holds back the STX and 00 behind it. The
    // second piece completes them to 00200, so there are two readings and not one.
    QTest::newRow("whole frame, then the next one cut") << toledo
                                                        << QList<QByteArray>{curto("00100") + "\x02"
                                                                                              "00",
                                                                             "200\x03"}
                                                        << QStringList{"0.1", "0.2"};
    QTest::newRow("unstable frame cut") << toledo
                                        << QList<QByteArray>{"\x02"
                                                             "II",
                                                             "III\x03"}
                                        << QStringList{"instável"};
    // CR and LF come in separate pieces but end one line, so exactly one reading is expected and
    // the late LF must not produce another.
    QTest::newRow("Urano line in three reads")
        << urano << QList<QByteArray>{"PESO L: 0,3", "50 kg\r", "\n"} << QStringList{"0.35"};
    // The LF that opens the second piece still belongs to the first line. It must neither count as
    // an empty answer nor spoil the 1,2 that follows it, which the third piece completes to 1,250.
    QTest::newRow("Urano cut between CR and LF")
        << urano << QList<QByteArray>{"PESO L: 1,250 kg\r", "\nPESO L: 1,2", "50 kg\r\n"}
        << QStringList{"1.25", "1.25"};
    // A wrong baud rate is told at once, without waiting for a frame end.
    QTest::newRow("byte above 0x7F mid frame") << toledo
                                               << QList<QByteArray>{"\x02"
                                                                    "00",
                                                                    "\x90", curto("00200")}
                                               << QStringList{ilegivel, "0.2"};
}

void TstLeituraBalanca::quadrosEmPedacos() {
    QFETCH(int, modelo);
    QFETCH(QList<QByteArray>, pedacos);
    QFETCH(QStringList, leituras);

    BalancaConfig config;
    config.modeloBalanca = EnumModeloBalanca::getByValue(modelo);
    MontadorQuadros montador(*config.modeloBalanca);
    QStringList obtidas;
    for (const QByteArray &pedaco : pedacos) {
        const QByteArray completos = montador.adicionar(pedaco);
        // An empty result means that no frame is complete yet. Parsing it would wrongly add an
        // unstable entry for each partial piece.
        if (completos.isEmpty()) {
            continue;
        }
        try {
            // QString::number writes up to six significant digits by default, enough to compare
            // 1.234 or 0.3 as text with the expected list.
            obtidas << QString::number(LayoutLeitura::all(completos, config));
        } catch (const LeituraBalancaPesoInstavelException &) {
            obtidas << QStringLiteral("instável");
        } catch (const AppException &e) {
            obtidas << e.message();
        }
    }
    QCOMPARE(obtidas, leituras);
    // Once the last piece has ended its frame, nothing may be left over to run into the next one.
    QCOMPARE(montador.pendente(), QByteArray());
}

void TstLeituraBalanca::quadrosPendentesLimitados() {
    // A line that never ends a frame keeps only its newest bytes, and a frame after it counts.
    MontadorQuadros montador(EnumModeloBalanca::toledo);
    // 64,000 bytes without a frame mark, none of which may come back as complete. The limit is
    // checked after each step, so growth for a short while would show too.
    for (int i = 0; i < 1000; ++i) {
        QCOMPARE(montador.adicionar(QByteArray(64, 'x')), QByteArray());
        QVERIFY(montador.pendente().size() <= MontadorQuadros::limitePendente);
    }
    BalancaConfig config;
    config.modeloBalanca = EnumModeloBalanca::toledo;
    // Whatever was still held from the noise must not hide the frame: it parses to 0.45 and the
    // buffer is empty again.
    QCOMPARE(LayoutLeitura::all(montador.adicionar(curto("00450")), config), 0.45);
    QCOMPARE(montador.pendente(), QByteArray());
}

void TstLeituraBalanca::pollingCadenciaDeProducao() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    balanca.definirPadrao(curto("00300"));
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    // Read from the terminal's own clock, the one behind instantesPedidos, so that the two can be
    // subtracted.
    const qint64 inicio = balanca.agora();
    // No interval is passed, so the monitor's default is what gets measured; the other polling
    // tests shorten it to save time.
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 20), std::move(dispositivo),
        registro.onPeso(), registro.onError());
    // Long enough for the requests at 500 and 1000 ms and well before the third at 1500 ms.
    QTest::qWait(1150);
    // One request every 500 ms, the first one 500 ms after the start.
    QCOMPARE(balanca.pedidos(), 2);
    QVERIFY(balanca.instantesPedidos()[0] - inicio >= 490);
    const qint64 intervalo = balanca.instantesPedidos()[1] - balanca.instantesPedidos()[0];
    QVERIFY2(intervalo >= 480 && intervalo <= 560, qPrintable(QString::number(intervalo)));
    // The second request may still be within its 20 ms pause before the look, so its weight is
    // waited for.
    QTRY_COMPARE(registro.pesos, (QList<double>{0.3, 0.3}));
    QVERIFY(registro.erros.isEmpty());
}

void TstLeituraBalanca::pollingIgnoraInstabilidadeEParaNoPrimeiroErro() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    balanca.enfileirar(curto("IIIII"));
    balanca.enfileirar(curto("00350"));
    balanca.enfileirar(curto("00000")); // below 0.001 kg: not reported
    balanca.enfileirar(QByteArray("\x02"
                                  "003")); // cut frame: unstable
    balanca.enfileirar(curto("00400"));
    balanca.enfileirar(curto("N0000"));
    // Takes over once the queue is empty. If polling went on after the error, it would show as
    // further requests and a weight of 0.5.
    balanca.definirPadrao(curto("00500"));
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    // A plain pointer for looking at the port after ownership has moved to the monitor. It is
    // valid only as long as that monitor keeps the device, so the checks below come before the
    // monitor's destruction.
    auto *porta = dispositivo.get();
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 5), std::move(dispositivo),
        registro.onPeso(), registro.onError(), 30ms);
    QTRY_COMPARE(registro.erros.size(), 1);
    // Of the six answers two were unstable, one was zero and the last one ended the polling, which
    // leaves 0.35 and 0.4.
    QCOMPARE(registro.pesos, (QList<double>{0.35, 0.4}));
    QCOMPARE(mensagemDoErro(registro.erros[0]),
             QStringLiteral("Peso negativo.\nValor retornado pela balança: \"N0000\""));
    QVERIFY(!registro.traces[0].isEmpty());
    // Polling stopped at the error; the port stays open until dispose.
    const int pedidos = balanca.pedidos();
    // One request for each queued answer, including the ignored ones; an unstable reading does not
    // cause an extra request.
    QCOMPARE(pedidos, 6);
    // Five of the 30 ms intervals, so a timer left running would be noticed.
    QTest::qWait(150);
    QCOMPARE(balanca.pedidos(), pedidos);
    QCOMPARE(registro.erros.size(), 1);
    QVERIFY(!monitor->ativo());
    QVERIFY(porta->isOpen());
    monitor->dispose();
    QVERIFY(!porta->isOpen());
    // A second dispose has to be a harmless repeat, since an owner may call it and then destroy
    // the monitor as well.
    monitor->dispose();
}

void TstLeituraBalanca::pollingNuncaSobrepoeLeituras() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // Each answer comes after the third look (sleep 30): a reading takes about 120 ms while the
    // timer ticks every 20 ms.
    for (int i = 0; i < 20; ++i) {
        balanca.enfileirar(BalancaPty::Resposta{{curto("00100")}, 75ms});
    }
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 30), std::move(dispositivo),
        registro.onPeso(), registro.onError(), 20ms);
    QTest::qWait(700);
    // Stops the monitor before the list is examined, so that no further request changes it during
    // the checks.
    monitor.reset();
    const auto &instantes = balanca.instantesPedidos();
    QVERIFY2(instantes.size() >= 3 && instantes.size() <= 7,
             qPrintable(QString::number(instantes.size())));
    for (int i = 1; i < instantes.size(); ++i) {
        // If the 20 ms timer started a reading while another was waiting, requests would lie about
        // 20 ms apart. An answer sent 75 ms after its request puts the next request clearly later,
        // which 85 ms is enough to show.
        QVERIFY2(instantes[i] - instantes[i - 1] >= 85,
                 qPrintable(QString::number(instantes[i] - instantes[i - 1])));
    }
    // The last request may have been cut off by the reset before its answer was read, so one
    // weight may be missing.
    QVERIFY(registro.pesos.size() >= instantes.size() - 1);
    QVERIFY(registro.erros.isEmpty());
}

void TstLeituraBalanca::pollingRespostasRepetidas() {
    // An empty or still scale gives the same answer all day: each one is still a weight
    // reported, and a change between equal answers (instability, another plate) is not missed.
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    for (const QByteArray &cinco : {"00350", "00350", "IIIII", "IIIII", "00350", "00400", "00400",
                                    "00000", "00000", "00400", "N0000"}) {
        balanca.enfileirar(curto(cinco));
    }
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 5), std::move(dispositivo),
        registro.onPeso(), registro.onError(), 30ms);
    QTRY_COMPARE(registro.erros.size(), 1);
    // Eleven answers, less two unstable, two zeros and the final N0000, leave six weights. The
    // repeated 0.35 and 0.4 are not merged into one.
    QCOMPARE(registro.pesos, (QList<double>{0.35, 0.35, 0.35, 0.4, 0.4, 0.4}));
    QCOMPARE(balanca.pedidos(), 11);
}

// What the station's status counts as the scale's answers: every weight, the empty scale's zero
// included, in both modes; never a moving weight, an error, or anything after dispose.
void TstLeituraBalanca::respostasContamZeroMasNaoInstabilidade() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    for (const QByteArray &cinco : {"00350", "00350", "IIIII", "IIIII", "00350", "00400", "00400",
                                    "00000", "00000", "00400", "N0000"}) {
        balanca.enfileirar(curto(cinco));
    }
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    int respostas = 0;
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 5), std::move(dispositivo),
        registro.onPeso(), registro.onError(), 30ms);
    // Set right after the monitor is created and before control returns to the event loop, so the
    // first answer, due 30 ms later at the earliest, is counted.
    monitor->aoResponder([&respostas] { ++respostas; });
    QTRY_COMPARE(registro.erros.size(), 1);
    QCOMPARE(registro.pesos.size(), 6);
    // The six reported weights plus the two zeros, which count as answers although onPeso does not
    // pass them on.
    QCOMPARE(respostas, 8);
    monitor->dispose();

    BalancaPty continua;
    QVERIFY(continua.valido());
    auto porta = abrirConfigurado(continua.porta());
    QVERIFY(porta);
    Registro ouvidos;
    int ouvidas = 0;
    auto escuta = LeituraBalanca::monitorarPesoListen(
        ScaleTest::config(EnumModeloBalanca::toledo, continua.porta(), 0, true), std::move(porta),
        ouvidos.onPeso(), ouvidos.onError());
    escuta->aoResponder([&ouvidas] { ++ouvidas; });
    continua.enviar(curto("00000"));
    // The zero is counted but not reported, as in polling mode, so the list of weights is still
    // empty at this point.
    QTRY_COMPARE(ouvidas, 1);
    QVERIFY(ouvidos.pesos.isEmpty());
    // Read apart or in one chunk (its last frame counts), the moving weight adds nothing.
    continua.enviar(curto("IIIII"));
    continua.enviar(curto("00100"));
    QTRY_COMPARE(ouvidos.pesos, QList<double>{0.1});
    // One for the zero and one for 0.1; the moving weight between them added nothing.
    QCOMPARE(ouvidas, 2);
    escuta->dispose();
    // Sent after dispose, so that the unchanged count shows the hook is no longer called.
    continua.enviar(curto("00000"));
    QTest::qWait(80);
    QCOMPARE(ouvidas, 2);
}

void TstLeituraBalanca::disposeDuranteLeituraSilencia() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    balanca.enfileirar(BalancaPty::Resposta{{QByteArray("\x02IIIII\x03")}, 60ms});
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoPolling(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 50), std::move(dispositivo),
        registro.onPeso(), registro.onError(), 20ms);
    // Waits until the request has gone out, so that the monitor is destroyed in the middle of a
    // reading and not between two of them.
    QTRY_COMPARE(balanca.pedidos(), 1);
    // The reading is waiting for its first look; the port goes away under it.
    monitor.reset();
    // Longer than the 60 ms delay of the answer and than five looks of 50 ms, so a reading that
    // still ran would have ended and reported by now.
    QTest::qWait(400);
    QCOMPARE(balanca.pedidos(), 1);
    QVERIFY(registro.pesos.isEmpty());
    QVERIFY(registro.erros.isEmpty());
}

// Destroying the monitor from inside its own error callback is allowed, in both modes. The monitor
// must therefore not touch its own members after making that call.
void TstLeituraBalanca::onErrorPodeDescartarOMonitor() {
    for (const bool escutando : {false, true}) {
        BalancaPty balanca;
        QVERIFY(balanca.valido());
        balanca.definirPadrao(curto("S0000"));
        auto dispositivo = abrirConfigurado(balanca.porta());
        QVERIFY(dispositivo);
        std::unique_ptr<MonitorPesoSubscription> monitor;
        int erros = 0;
        // Captures monitor by reference, as it is still empty when the lambda is created. The
        // callback arrives later through the event loop, when the variable already holds the
        // monitor that it resets.
        auto onError = [&](const std::exception_ptr &, const QString &) {
            ++erros;
            monitor.reset();
        };
        const auto config =
            ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 5, escutando);
        if (escutando) {
            monitor = LeituraBalanca::monitorarPesoListen(
                config, std::move(dispositivo), [](double) {}, onError);
            // Streaming starts after monitor has been assigned, so the first error finds something
            // to reset.
            balanca.enviarContinuamente(curto("S0000"), 10ms);
        } else {
            monitor = LeituraBalanca::monitorarPesoPolling(
                config, std::move(dispositivo), [](double) {}, onError, 20ms);
        }
        QTRY_COMPARE(erros, 1);
        QVERIFY(!monitor);
        // The terminal still has S0000 to offer, as a stream or as the default reply, so a
        // callback that outlived the monitor would raise the count above 1.
        QTest::qWait(100);
        QCOMPARE(erros, 1);
    }
}

void TstLeituraBalanca::monitorarPesoDetectaLeituraContinua() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // The scale talks unasked while the configuration says polled, the mismatch that monitorarPeso
    // has to notice before it starts asking.
    balanca.enviarContinuamente(curto("00500"), 50ms);
    // Records what happens to the device, such as opening and releasing, for the comparison below;
    // monitorarPeso creates the device itself, so the test has no pointer to it.
    PluginInstalado plugin({});
    Registro registro;
    const auto [monitor, erro] = ScaleTest::executar(LeituraBalanca::monitorarPeso(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 20), registro.onPeso(),
        registro.onError()));
    QVERIFY(!monitor);
    QVERIFY_THROWS_EXCEPTION(BalancaException, std::rethrow_exception(erro));
    QCOMPARE(mensagemDoErro(erro), TextosBalanca::leituraContinua);
    // Opened and configured, then closed and released; no request was ever sent.
    const QString p = balanca.porta();
    QCOMPARE(plugin.registro->linhas(), (QStringList{p + ":criar", p + ":abrir", p + ":config",
                                                     p + ":liberar", p + ":destruir"}));
    QCOMPARE(balanca.pedidos(), 0);
}

void TstLeituraBalanca::monitorarPesoPollingPelaPorta() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    balanca.definirPadrao(curto("00700"));
    PluginInstalado plugin({});
    Registro registro;
    QElapsedTimer relogio;
    relogio.start();
    auto [monitor, erro] = ScaleTest::executar(LeituraBalanca::monitorarPeso(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 20), registro.onPeso(),
        registro.onError(), std::nullopt, 50ms));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    // Both layers are checked, the optional result and the pointer inside it, because the lines
    // below go through both.
    QVERIFY(monitor && *monitor);
    // 400 ms settling of the configuration and the `sleep` pause before polling starts.
    QVERIFY(relogio.elapsed() >= 420);
    QVERIFY(!(*monitor)->escutando());
    QTRY_VERIFY(registro.pesos.size() >= 3);
    // One entry is enough here: the default reply is the same 00700, or 700 g, each time.
    QCOMPARE(registro.pesos[0], 0.7);
    QVERIFY((*monitor)->ativo());
    (*monitor)->dispose();
    // The subscription keeps the device after dispose, closed but still there to be asked.
    QVERIFY(!(*monitor)->dispositivo().isOpen());
    const int pedidos = balanca.pedidos();
    // More than two of the 50 ms intervals, so a timer that survived dispose would send at least
    // one request.
    QTest::qWait(120);
    QCOMPARE(balanca.pedidos(), pedidos);
}

void TstLeituraBalanca::listenParseiaChunks() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoListen(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 0, true),
        std::move(dispositivo), registro.onPeso(), registro.onError());
    QVERIFY(monitor->escutando());
    // The last complete frame of a chunk counts; a frame cut across chunks is weighed whole.
    const QList<QByteArray> chunks{curto("00100") + curto("00200"),
                                   curto("IIIII"),
                                   QByteArray("\x02"
                                              "00"),
                                   QByteArray("300\x03"),
                                   curto("00000"),
                                   curto("00\x90"
                                         "00"),
                                   curto("N0000"),
                                   curto("00400")};
    for (const QByteArray &chunk : chunks) {
        balanca.enviar(chunk);
        // The pause lets each chunk be read separately. Sent back to back they could arrive as
        // one, and then only the last complete frame would count.
        QTest::qWait(40);
    }
    // Traced through the chunks: 00200 wins over 00100, IIIII is ignored, 00 and 300 join to 0.3,
    // zero is not reported, the 0x90 byte and N0000 give errors, and 00400 is still weighed after
    // them.
    QTRY_COMPARE(registro.pesos, (QList<double>{0.2, 0.3, 0.4}));
    // Parse errors are reported and listening goes on.
    QCOMPARE(registro.erros.size(), 2);
    QCOMPARE(mensagemDoErro(registro.erros[0]), TextosBalanca::respostaIlegivel);
    QCOMPARE(mensagemDoErro(registro.erros[1]),
             QStringLiteral("Peso negativo.\nValor retornado pela balança: \"N0000\""));
    QVERIFY(monitor->ativo());
    monitor->dispose();
    // Sent to a disposed monitor: the count below has to stay at three.
    balanca.enviar(curto("00500"));
    QTest::qWait(80);
    QCOMPARE(registro.pesos.size(), 3);
}

void TstLeituraBalanca::listenTempoLimite() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    PluginInstalado plugin({});
    Registro registro;
    // Here the time limit of 1000 ms is passed in; it applies to a listening scale that falls
    // silent.
    auto [monitor, erro] = ScaleTest::executar(LeituraBalanca::monitorarPeso(
        ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 0, true), registro.onPeso(),
        registro.onError(), 1000));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    QVERIFY((*monitor)->escutando());
    balanca.enviar(curto("00250"));
    QTRY_COMPARE(registro.pesos, QList<double>{0.25});
    // Started once the weight has arrived, so the 900 ms below measure silence after a good
    // reading, with 100 ms of slack.
    QElapsedTimer relogio;
    relogio.start();
    QTRY_COMPARE_WITH_TIMEOUT(registro.erros.size(), 1, 2000);
    QVERIFY2(relogio.elapsed() >= 900, qPrintable(QString::number(relogio.elapsed())));
    QCOMPARE(mensagemDoErro(registro.erros[0]),
             QStringLiteral("Não foi possível obter o peso da balança."));
    // The subscription ended with the error: no second time-limit error, no more weights.
    QVERIFY(!(*monitor)->ativo());
    balanca.enviar(curto("00250"));
    // Longer than the limit, so a timer that was started again after the error would report a
    // second time.
    QTest::qWait(1100);
    QCOMPARE(registro.erros.size(), 1);
    QCOMPARE(registro.pesos.size(), 1);
    // As in polling mode, an error ends the monitoring but does not close the port; that is left
    // to dispose.
    QVERIFY((*monitor)->dispositivo().isOpen());
    (*monitor)->dispose();
    QVERIFY(!(*monitor)->dispositivo().isOpen());
}

void TstLeituraBalanca::listenDesconectar() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    auto dispositivo = abrirConfigurado(balanca.porta());
    QVERIFY(dispositivo);
    Registro registro;
    auto monitor = LeituraBalanca::monitorarPesoListen(
        ScaleTest::config(EnumModeloBalanca::urano, balanca.porta(), 0, true),
        std::move(dispositivo), registro.onPeso(), registro.onError());
    balanca.enviar("PESO L: 0,800 kg\r\n");
    // Waits for a weight first, so the disconnection hits a monitor that is known to be working.
    QTRY_COMPARE(registro.pesos, QList<double>{0.8});
    balanca.desconectar();
    QTRY_COMPARE(registro.erros.size(), 1);
    // A vanished port is reported as the serial error itself, not translated into one of the
    // scale's reading errors.
    QVERIFY_THROWS_EXCEPTION(SerialPortException, std::rethrow_exception(registro.erros[0]));
    QVERIFY(!monitor->ativo());
    // A dead port could go on signalling errors; the count has to stay at one.
    QTest::qWait(100);
    QCOMPARE(registro.erros.size(), 1);
    // Destroying a monitor whose port has already gone has to work as well.
    monitor.reset();
}

// Provides the event loop that timers, serial signals and coroutines need, without requiring a
// display. The moc include after it is necessary because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TstLeituraBalanca)
#include "tst_leitura_balanca.moc"
