/*
 * Runs the port selection of PortHelper against pseudo-terminals and checks which port comes back,
 * what error is raised otherwise, and in what order the ports were touched. A test sets up one or
 * two BalancaPty ends, installs a plugin that lists them, builds a configuration with either the
 * automatic setting or a port name, and runs the call to its end through ScaleTest::executar. That
 * yields a result and an exception pointer, and the tests check the pointer first. The plugin's
 * event log, shared by all ports made during a test, is then compared entry by entry, so an extra
 * or misplaced step fails too.
 */
#include "scale_test_utils.h"
#include "support/balanca_pty.h"
#include "support/plugin_registro.h"

#include "scale/balanca_exception.h"
#include "scale/port_helper.h"
#include "scale/serial_plugin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The literal is split because a hex escape takes in every hex digit that follows: written in one
// piece, the 00500 would become part of \x02. The result is 7 bytes: 0x02, five ASCII digits,
// 0x03.
const QByteArray frame("\x02"
                       "00500\x03");

QString portaInexistente() {
    return QStringLiteral("/dev/quilora-nao-existe");
}

// Every probe is released before the next port is made.
bool sondagensEmSequencia(const RegistroPortas &registro) {
    // Name of the port now alive, empty when there is none. The log A:criar, A:destruir, B:criar
    // passes; A:criar, B:criar returns false at the second entry.
    QString emUso;
    for (const auto &e : registro.eventos) {
        if (e.acao == QLatin1String("criar")) {
            if (!emUso.isEmpty()) {
                return false;
            }
            emUso = e.porta;
        } else if (e.acao == QLatin1String("destruir")) {
            emUso.clear();
        }
    }
    // A port still alive at the end is accepted, since getPorta hands its caller an open device
    // that is not yet destroyed when the log is checked.
    return true;
}

} // namespace

// Qt Test finds these slots by name: one ending in _data fills the rows for the slot without that
// suffix, so the two must be renamed together.
class TstPortHelper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test row, also after a failed one. The plugin instance is global, so one
    // installed directly with setInstance would otherwise remain for the next test.
    void cleanup() { SerialPlugin::setInstance(nullptr); }
    void automaticaPolling_data();
    void automaticaPolling();
    void automaticaListenDesisteDePortaSilenciosa();
    void automaticaAchaONomeEstavel_data();
    void automaticaAchaONomeEstavel();
    void nadaEncontrado_data();
    void nadaEncontrado();
    void portaNomeadaNuncaSondada();
    void portaNomeadaIndisponivel();
    void configuracaoDaPortaEscolhidaFalha();
};

void TstPortHelper::automaticaPolling_data() {
    QTest::addColumn<bool>("primeiraNaoAbre");
    QTest::addColumn<bool>("segundaFalhaConfig");
    QTest::newRow("first port cannot be opened") << true << false;
    QTest::newRow("configuration failure skipped") << false << true;
    QTest::newRow("silent port skipped") << false << false;
}

void TstPortHelper::automaticaPolling() {
    QFETCH(bool, primeiraNaoAbre);
    QFETCH(bool, segundaFalhaConfig);
    BalancaPty silenciosa;
    BalancaPty balanca;
    QVERIFY(silenciosa.valido() && balanca.valido());
    balanca.definirPadrao(frame);
    // In the first row the missing path replaces the silent terminal in the list, so that terminal
    // must receive no request at all.
    const QString primeira = primeiraNaoAbre ? portaInexistente() : silenciosa.porta();
    QSet<QString> falhaConfig;
    if (segundaFalhaConfig) {
        falhaConfig << silenciosa.porta();
    }
    PluginInstalado plugin({primeira, balanca.porta()}, falhaConfig);

    BalancaConfig config =
        ScaleTest::config(EnumModeloBalanca::toledo, BalancaConfig::textoPortaAutomatica, 30);
    const auto [dispositivo, erro] = ScaleTest::executar(PortHelper::getPorta(config, 700));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    // The outer result being present is not enough; the device pointer inside it is checked before
    // it is used.
    QVERIFY(*dispositivo);
    QCOMPARE((*dispositivo)->porta(), balanca.porta());
    QVERIFY((*dispositivo)->isOpen());
    // One probe request on each port that opened and was configured.
    QCOMPARE(balanca.pedidos(), 1);
    // The condition groups as (a || b) ? 0 : 1, so only the third row, where the silent port opens
    // and is configured, expects a request.
    QCOMPARE(silenciosa.pedidos(), primeiraNaoAbre || segundaFalhaConfig ? 0 : 1);
    QVERIFY(sondagensEmSequencia(*plugin.registro));

    const QString b = balanca.porta();
    // The expected log follows the path of the row. A port that fails to open is still released
    // and destroyed but never configured; one that fails configuration logs the attempt and gets
    // no write. The three rows give 14, 15 and 16 entries. The last three belong to the returned
    // device, which has no destruir yet because the test still holds it.
    QStringList esperado{"*:listar", primeira + ":criar"};
    if (primeiraNaoAbre) {
        esperado << primeira + ":naoAbre" << primeira + ":liberar";
    } else {
        esperado << primeira + ":abrir" << primeira + ":config";
        if (!segundaFalhaConfig) {
            esperado << primeira + ":write";
        }
        esperado << primeira + ":liberar";
    }
    esperado << primeira + ":destruir" << b + ":criar" << b + ":abrir" << b + ":config"
             << b + ":write" << b + ":liberar"
             << b + ":destruir"
             // The found port is opened afresh.
             << b + ":criar" << b + ":abrir" << b + ":config";
    QCOMPARE(plugin.registro->linhas(), esperado);
}

void TstPortHelper::automaticaAchaONomeEstavel_data() {
    QTest::addColumn<bool>("continua");
    QTest::newRow("pedido") << false;
    QTest::newRow("contínua") << true;
}

// Detection probes the ports by their stable names, so the port it finds is the one to store.
void TstPortHelper::automaticaAchaONomeEstavel() {
    QFETCH(bool, continua);
    BalancaPty silenciosa;
    BalancaPty balanca;
    QVERIFY(silenciosa.valido() && balanca.valido());
    if (continua) {
        balanca.enviarContinuamente(frame, 50ms);
    } else {
        balanca.definirPadrao(frame);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pasta = dir.filePath(QStringLiteral("by-id"));
    const QString estavel = pasta + QStringLiteral("/usb-FTDI_FT232R_A50285BI-if00-port0");
    QVERIFY(QDir().mkpath(pasta));
    // QFile::link takes the target first and the new link second, so the stable name points at the
    // terminal that answers.
    QVERIFY(QFile::link(balanca.porta(), estavel));
    // The plugin lists the raw terminal paths, so getting the link back shows that the folder was
    // consulted.
    SerialPlugin::setInstance(std::make_unique<PluginComPastas>(
        QStringList{silenciosa.porta(), balanca.porta()}, QStringList{pasta}));

    const BalancaConfig config = ScaleTest::config(
        EnumModeloBalanca::toledo, BalancaConfig::textoPortaAutomatica, 30, continua);
    const auto [achada, erro] =
        ScaleTest::executar(continua ? PortHelper::getPortaAutomaticaListen(config)
                                     : PortHelper::getPortaAutomatica(config));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    QCOMPARE(*achada, std::optional<QString>(estavel));
    // The configuration still asks for automatic choice, so this detects the port again and must
    // open it under the link's name, not the raw one.
    const auto [dispositivo, erroPorta] = ScaleTest::executar(PortHelper::getPorta(config, 700));
    QVERIFY2(!erroPorta, qPrintable(mensagemDoErro(erroPorta)));
    QCOMPARE((*dispositivo)->porta(), estavel);
    QVERIFY((*dispositivo)->isOpen());
    (*dispositivo)->portCloseAndDispose();
}

void TstPortHelper::automaticaListenDesisteDePortaSilenciosa() {
    BalancaPty silenciosa;
    BalancaPty balanca;
    QVERIFY(silenciosa.valido() && balanca.valido());
    balanca.enviarContinuamente(frame, 100ms);
    PluginInstalado plugin({silenciosa.porta(), balanca.porta()});
    const BalancaConfig config =
        ScaleTest::config(EnumModeloBalanca::toledo, BalancaConfig::textoPortaAutomatica, 0, true);
    const auto [nome, erro] = ScaleTest::executar(PortHelper::getPortaAutomaticaListen(config));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    QCOMPARE(**nome, balanca.porta());
    // 400 ms configuration wait plus the 1000 ms time limit, then the next port.
    const auto &r = *plugin.registro;
    // Time from configuring the silent port to giving it up, expected near 1400 ms. Leaving out
    // either wait would give about 1000 or 400 ms, below the lower bound.
    const qint64 silencio =
        r.instante(silenciosa.porta(), "liberar") - r.instante(silenciosa.porta(), "config");
    QVERIFY2(silencio >= 1380 && silencio <= 1700, qPrintable(QString::number(silencio)));
    QVERIFY(sondagensEmSequencia(r));
    // This call returns only a name, so even the port that was found must be destroyed, unlike
    // with getPorta.
    QVERIFY(r.linhas().contains(balanca.porta() + ":destruir"));
    // Listening probes never send a request.
    QCOMPARE(balanca.pedidos() + silenciosa.pedidos(), 0);
}

void TstPortHelper::nadaEncontrado_data() {
    QTest::addColumn<bool>("semPortas");
    QTest::addColumn<bool>("leituraContinua");
    QTest::newRow("no ports, polled") << true << false;
    QTest::newRow("no ports, continuous") << true << true;
    QTest::newRow("only a silent port, polled") << false << false;
}

void TstPortHelper::nadaEncontrado() {
    QFETCH(bool, semPortas);
    QFETCH(bool, leituraContinua);
    BalancaPty silenciosa;
    QVERIFY(silenciosa.valido());
    PluginInstalado plugin(semPortas ? QStringList{} : QStringList{silenciosa.porta()});
    const BalancaConfig config = ScaleTest::config(
        EnumModeloBalanca::urano, BalancaConfig::textoPortaAutomatica, 20, leituraContinua);
    QElapsedTimer relogio;
    relogio.start();
    const auto [dispositivo, erro] = ScaleTest::executar(PortHelper::getPorta(config, {}));
    QVERIFY(!dispositivo);
    // Rethrowing the stored exception lets the macro check its type; the message is compared
    // separately.
    QVERIFY_THROWS_EXCEPTION(LeituraBalancaErroPorta, std::rethrow_exception(erro));
    QCOMPARE(mensagemDoErro(erro), TextosBalanca::erroPorta);
    if (semPortas) {
        // With nothing to probe the failure must come without any wait, and the log must show the
        // listing alone.
        QVERIFY2(relogio.elapsed() < 50, qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(plugin.registro->linhas(), QStringList{"*:listar"});
    } else {
        QVERIFY(relogio.elapsed() >= 420);
        QCOMPARE(silenciosa.pedidos(), 1);
        // endsWith compares the last list entry: the silent port is destroyed before the error
        // reaches the caller.
        QVERIFY(plugin.registro->linhas().endsWith(silenciosa.porta() + ":destruir"));
    }
}

void TstPortHelper::portaNomeadaNuncaSondada() {
    BalancaPty outra;
    BalancaPty balanca;
    QVERIFY(outra.valido() && balanca.valido());
    PluginInstalado plugin({outra.porta(), balanca.porta()});
    const BalancaConfig config = ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 30);
    const auto [dispositivo, erro] = ScaleTest::executar(PortHelper::getPorta(config, 1000));
    QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
    QCOMPARE((*dispositivo)->porta(), balanca.porta());
    const QString b = balanca.porta();
    // No listing and no write appear, and the port is made once: a configured name goes straight
    // to opening, even with another port available.
    QCOMPARE(plugin.registro->linhas(), (QStringList{b + ":criar", b + ":abrir", b + ":config"}));
    // Keeps the event loop running for 50 ms so that a request sent late would be counted;
    // checking at once could miss it.
    QTest::qWait(50);
    QCOMPARE(balanca.pedidos() + outra.pedidos(), 0);
}

void TstPortHelper::portaNomeadaIndisponivel() {
    PluginInstalado plugin({});
    for (const QString &porta : {portaInexistente(), QString()}) {
        const BalancaConfig config = ScaleTest::config(EnumModeloBalanca::toledo, porta, 30);
        const auto [dispositivo, erro] = ScaleTest::executar(PortHelper::getPorta(config, {}));
        QVERIFY(!dispositivo);
        QVERIFY_THROWS_EXCEPTION(LeituraBalancaErroPorta, std::rethrow_exception(erro));
    }
    // Both names share this log, yet only the missing path left entries. The empty name therefore
    // fails before a port is made, and does not fall back to listing.
    QCOMPARE(plugin.registro->linhas(),
             (QStringList{portaInexistente() + ":criar", portaInexistente() + ":naoAbre",
                          portaInexistente() + ":liberar", portaInexistente() + ":destruir"}));
}

void TstPortHelper::configuracaoDaPortaEscolhidaFalha() {
    BalancaPty balanca;
    QVERIFY(balanca.valido());
    // A value the port rejects reaches the caller unchanged, after the port was released.
    PluginInstalado plugin({});
    BalancaConfig config = ScaleTest::config(EnumModeloBalanca::toledo, balanca.porta(), 0);
    config.stopBits = EnumStopBits::onePointFive;
    const auto [dispositivo, erro] = ScaleTest::executar(PortHelper::getPorta(config, {}));
    QVERIFY(!dispositivo);
    // A named port that cannot be configured reports SerialPortException, whereas one that cannot
    // be opened gives LeituraBalancaErroPorta. Automatic detection skips such a port instead.
    QVERIFY_THROWS_EXCEPTION(SerialPortException, std::rethrow_exception(erro));
    const QString b = balanca.porta();
    QCOMPARE(plugin.registro->linhas(), (QStringList{b + ":criar", b + ":abrir", b + ":config",
                                                     b + ":liberar", b + ":destruir"}));

    // Without parity a configuration cannot be made at all.
    config.stopBits = EnumStopBits::one;
    // The stop bits are valid again by now, so the missing parity is the only thing left to cause
    // the error.
    config.parity.reset();
    const auto [semParidade, erro2] = ScaleTest::executar(PortHelper::getPorta(config, {}));
    QVERIFY(!semParidade);
    QVERIFY_THROWS_EXCEPTION(BalancaException, std::rethrow_exception(erro2));
}

// Provides an event loop without needing a display. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstPortHelper)
#include "tst_port_helper.moc"
