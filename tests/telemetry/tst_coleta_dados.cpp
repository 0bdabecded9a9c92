/*
 * Checks how usage events are sent, with a local HTTP server as the peer: first Api::post() alone,
 * then ColetaDados::event() on top of it, awaited or detached through AsyncGuard. Each case sets
 * the address and key variables through an AmbienteTeste, which puts the old values back when the
 * case ends. The suite runs under the test flag, which keeps events from being sent, so a case
 * that needs traffic removes that flag first. init() plants the device data and version that
 * corpoEsperado() spells out.
 */
#include "telemetry/api.h"
#include "telemetry/coleta_dados.h"
#include "telemetry/coleta_dados_evento_enum.h"
#include "telemetry/device_info_utils.h"
#include "telemetry/windows_device.h"

#include "support/apoio_telemetria.h"
#include "support/coro_test.h"
#include "support/servidor_http_teste.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"
#include "utils/limites_tempo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kChave = "9f2c4e7a1b3d5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8";

const char *const kVarUrl = "QUILORA_ANALYTICS_URL";
const char *const kVarChave = "QUILORA_ANALYTICS_CHAVE";

QByteArray enderecoDe(quint16 porta) {
    return QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(porta);
}

// A loopback port on which nothing listens.
quint16 portaMorta() {
    QTcpServer servidor;
    // Port 0 lets the system choose a free port. Once closed, a connection to it is refused,
    // provided that no other process takes the port in between.
    servidor.listen(QHostAddress::LocalHost, 0);
    const quint16 porta = servidor.serverPort();
    servidor.close();
    return porta;
}

// Turns the stored exception into a short word that QCOMPARE can show. The null case has to be
// handled first, because rethrowing a null exception_ptr is undefined. The first matching handler
// wins, so a more derived type must stand before its base.
QString tipoDoErro(const std::exception_ptr &erro) {
    if (!erro) {
        return QStringLiteral("nenhum");
    }
    try {
        std::rethrow_exception(erro);
    } catch (const ConfiguracaoAusenteException &) {
        return QStringLiteral("configuracao");
    } catch (const ApiException &) {
        return QStringLiteral("api");
    } catch (const DispositivoException &) {
        return QStringLiteral("dispositivo");
    } catch (...) {
        return QStringLiteral("outro");
    }
}

// The detail has a nested map, keys out of alphabetical order and two nulls, so that order,
// nesting and explicit nulls all show in the body. corpoEsperado() repeats these values byte for
// byte; change both together.
DadosEvento eventoDeExemplo() {
    MapaJson atendimento;
    atendimento.inserir(QStringLiteral("numero"), QStringLiteral("123"))
        .inserir(QStringLiteral("peso"), 0.75);
    MapaJson detalhe;
    detalhe.inserir(QStringLiteral("zeta"), atendimento)
        .inserir(QStringLiteral("tipo"), QStringLiteral("Comanda Reutilizável"))
        .inserir(QStringLiteral("aplicativo"), QJsonValue())
        .inserir(QStringLiteral("idCliente"), QJsonValue());
    DadosEvento evento;
    evento.evento = ColetaDadosEventoEnum(ColetaDadosEventoEnum::enviouAtendimento).displayText();
    evento.idCliente = QStringLiteral("0");
    evento.detalhe = detalhe;
    return evento;
}

// Written by hand rather than built with MapaJson, so a change in key order or in the writing of
// nulls is noticed. Only the system's version is read from the machine; "9.8.7", "UUID-XYZ" and
// "Fabricante Ltda" are what init() sets, and "Linux" is fixed.
QByteArray corpoEsperado() {
    return QByteArrayLiteral("{\"versaoProduto\":\"9.8.7\",\"serialDispositivo\":\"UUID-XYZ\","
                             "\"modeloDispositivo\":\"Fabricante Ltda\","
                             "\"sistemaOperacional\":\"Linux\",\"versaoSistemaOperacional\":\"") +
           QSysInfo::prettyProductName().toUtf8() +
           QByteArrayLiteral("\",\"evento\":\"Enviou atendimento\",\"idCliente\":\"0\","
                             "\"produto\":\"Quilora\",\"detalhe\":{\"zeta\":{\"numero\":\"123\","
                             "\"peso\":0.75},\"tipo\":\"Comanda Reutilizável\","
                             "\"aplicativo\":null,\"idCliente\":null}}");
}

// Awaits `tarefa` and then raises `*pronto`; the detached form of a caller that moves on.
QCoro::Task<> marcarAoTerminar(QCoro::Task<> tarefa, bool *pronto) {
    // If the task throws, the coroutine ends here and the flag stays false, which
    // consoleNuncaMostraAChave() uses to tell failure from success. The flag must outlive the
    // detached task.
    co_await std::move(tarefa);
    *pronto = true;
}

} // namespace

class TstColetaDados : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs init() and cleanup() around each test function, and around each row of those that
    // have a _data slot.
    void initTestCase();
    void init();
    void cleanup();

    void mapaJsonMantemOrdem();
    void enumeracoes();
    void postEnviaCorpoEHeaders_data();
    void postEnviaCorpoEHeaders();
    void postSemConfiguracaoNaoEnvia_data();
    void postSemConfiguracaoNaoEnvia();
    void postServidorMortoFalhaSemChave();
    void eventCorpoNaOrdemExata();
    void eventSobFlagDeTesteNaoEnvia();
    void eventSemDispositivoNaoEnvia();
    void eventDesacopladoNaoAtrasaQuemChama();
    void consoleNuncaMostraAChave_data();
    void consoleNuncaMostraAChave();
    void eventosPendentesLimitados();

private:
    // Holds the device source files; it lives as long as the suite, and init() writes the files
    // again for each case.
    QTemporaryDir m_dir;
};

void TstColetaDados::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The runner's flag must be there, as for every test of the suite.
    QVERIFY(ColetaDados::execucaoDeTeste());
}

void TstColetaDados::init() {
    const auto escrever = [this](const char *nome, const QByteArray &conteudo) {
        QFile arquivo(m_dir.filePath(QLatin1String(nome)));
        arquivo.open(QIODevice::WriteOnly);
        arquivo.write(conteudo);
        return arquivo.fileName();
    };
    // Both files end in a line break while the expected body has none, so the reader must strip
    // it. The first list is for the serial, the second for the model.
    WindowsDevice::definirFontes(
        {{escrever("uuid", "UUID-XYZ\n")}, {escrever("vendor", "Fabricante Ltda\n")}});
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    AsyncGuard::definirHandler({});
}

// These settings belong to the whole process and are reset here because QTest calls cleanup() even
// after a failed case.
void TstColetaDados::cleanup() {
    WindowsDevice::definirFontes(WindowsDevice::fontesPadrao());
    QCoreApplication::setApplicationVersion(QString());
}

void TstColetaDados::mapaJsonMantemOrdem() {
    MapaJson interno;
    interno.inserir(QStringLiteral("b"), true).inserir(QStringLiteral("a"), QJsonValue());
    MapaJson mapa;
    // The keys go in as z, m, a, n; a container that sorts its keys, as QJsonObject does, would
    // give a, m, n, z and fail the comparison.
    mapa.inserir(QStringLiteral("z"), 1)
        .inserir(QStringLiteral("m"), QStringLiteral("aspas \" e \\ e ç"))
        .inserir(QStringLiteral("a"), interno)
        .inserir(QStringLiteral("n"), 2.5);
    // A key set again keeps its place; a nested object may be replaced by a scalar.
    MapaJson novos;
    // "m" already exists, so its value changes in second place; "c" is new and goes to the end: z,
    // m, a, n, c.
    novos.inserir(QStringLiteral("m"), QStringLiteral("outro")).inserir(QStringLiteral("c"), 3);
    mapa.inserirTodos(novos);
    QCOMPARE(mapa.toJson(), QByteArray("{\"z\":1,\"m\":\"outro\",\"a\":{\"b\":true,\"a\":null},"
                                       "\"n\":2.5,\"c\":3}"));
    mapa.inserir(QStringLiteral("a"), QStringLiteral("x"));
    QCOMPARE(mapa.toJson(), QByteArray("{\"z\":1,\"m\":\"outro\",\"a\":\"x\",\"n\":2.5,\"c\":3}"));
    QCOMPARE(mapa.chaves(), QStringList({"z", "m", "a", "n", "c"}));

    MapaJson escapado;
    // Quotes and line breaks must be escaped, in keys as well as in values, while accented letters
    // go out as plain UTF-8.
    escapado.inserir(QStringLiteral("t\"x"), QStringLiteral("linha\nçã"));
    QCOMPARE(escapado.toJson(), QByteArray("{\"t\\\"x\":\"linha\\nçã\"}"));
    QCOMPARE(MapaJson().toJson(), QByteArray("{}"));
}

void TstColetaDados::enumeracoes() {
    QCOMPARE(EnumAplicativo(EnumAplicativo::quilora).value(), 11);
    QCOMPARE(EnumAplicativo(EnumAplicativo::quilora).displayText(), QStringLiteral("Quilora"));
    QCOMPARE(ColetaDadosEventoEnum(ColetaDadosEventoEnum::vinculou).value(), 1);
    QCOMPARE(ColetaDadosEventoEnum(ColetaDadosEventoEnum::vinculou).displayText(),
             QStringLiteral("Vinculou aplicativo"));
    QCOMPARE(ColetaDadosEventoEnum(ColetaDadosEventoEnum::enviouAtendimento).value(), 2);
    QCOMPARE(ColetaDadosEventoEnum(ColetaDadosEventoEnum::enviouAtendimento).displayText(),
             QStringLiteral("Enviou atendimento"));
    // An event nobody filled in still carries all four keys: the client is the text "0", not a
    // number, and the detail is an empty object rather than null.
    const DadosEvento vazio;
    QCOMPARE(vazio.toMap().toJson(),
             QByteArray("{\"evento\":\"\",\"idCliente\":\"0\",\"produto\":\"Quilora\","
                        "\"detalhe\":{}}"));
}

void TstColetaDados::postEnviaCorpoEHeaders_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("resposta");
    // The answer is handed back as it is; error statuses are not failures.
    QTest::newRow("200") << 200 << QByteArray("{\"ok\":true}");
    QTest::newRow("500") << 500 << QByteArray("falhou");
    QTest::newRow("404 sem corpo") << 404 << QByteArray();
}

void TstColetaDados::postEnviaCorpoEHeaders() {
    QFETCH(int, status);
    QFETCH(QByteArray, resposta);
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    servidor.definirResposta(ServidorHttpTeste::Resposta(status, "X", resposta));
    AmbienteTeste ambiente;
    ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    ambiente.definir(kVarChave, kChave);

    MapaJson corpo;
    // "b" goes in before "a", and an accented letter is included, so the body check below covers
    // order and encoding on the wire.
    corpo.inserir(QStringLiteral("b"), 1).inserir(QStringLiteral("a"), QStringLiteral("é"));
    const auto respostaObtida = CoroTest::resultado(Api::post(corpo));
    QVERIFY(respostaObtida.has_value());
    QCOMPARE(respostaObtida->status, status);
    QCOMPARE(respostaObtida->corpo, resposta);

    // Exactly one request, also for status 500: an error answer is not tried again.
    QCOMPARE(servidor.requisicoes().size(), 1);
    const auto &requisicao = servidor.requisicoes().at(0);
    QCOMPARE(requisicao.metodo, QByteArray("POST"));
    QCOMPARE(requisicao.caminho, QByteArray("/Main/Inserir"));
    QCOMPARE(requisicao.header("accept"), QByteArray("*"));
    // header() lowers the name before looking it up, so these checks hold whatever case the client
    // used for the header names.
    QCOMPARE(requisicao.header("Chave"), kChave);
    QCOMPARE(requisicao.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(requisicao.corpo, QByteArray("{\"b\":1,\"a\":\"é\"}"));
}

void TstColetaDados::postSemConfiguracaoNaoEnvia_data() {
    QTest::addColumn<bool>("comUrl");
    QTest::addColumn<QByteArray>("chave");
    QTest::newRow("sem endereco") << false << kChave;
    QTest::newRow("sem chave") << true << QByteArray();
    // A key made only of spaces counts as missing, just like one that is not set.
    QTest::newRow("chave em branco") << true << QByteArray("   ");
}

void TstColetaDados::postSemConfiguracaoNaoEnvia() {
    QFETCH(bool, comUrl);
    QFETCH(QByteArray, chave);
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    if (comUrl) {
        ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    } else {
        ambiente.remover(kVarUrl);
    }
    // The empty value stands for "not set" and removes the variable; three spaces are not empty,
    // so that row really defines a blank key.
    if (chave.isEmpty()) {
        ambiente.remover(kVarChave);
    } else {
        ambiente.definir(kVarChave, chave);
    }
    const auto erro =
        CoroTest::executar([]() -> QCoro::Task<> { co_await Api::post(MapaJson()); }());
    QCOMPARE(tipoDoErro(erro), QStringLiteral("configuracao"));
    // An absence is being checked, so a request sent by mistake gets time to reach the server
    // before the count is read.
    QTest::qWait(50);
    QCOMPARE(servidor.requisicoes().size(), 0);
}

void TstColetaDados::postServidorMortoFalhaSemChave() {
    AmbienteTeste ambiente;
    ambiente.definir(kVarUrl, enderecoDe(portaMorta()));
    ambiente.definir(kVarChave, kChave);
    const auto erro =
        CoroTest::executar([]() -> QCoro::Task<> { co_await Api::post(MapaJson()); }());
    QCOMPARE(tipoDoErro(erro), QStringLiteral("api"));
    const QString mensagem = mensagemDoErro(erro);
    // Only the beginning of the message is fixed, since what follows depends on the network error.
    // It must not carry the key.
    QVERIFY2(mensagem.startsWith(QStringLiteral("Não foi possível enviar o evento de uso: ")),
             qPrintable(mensagem));
    QVERIFY(!mensagem.contains(QString::fromLatin1(kChave)));
}

void TstColetaDados::eventCorpoNaOrdemExata() {
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    // Without removing the flag the event would end without error and without a request, and the
    // count below would be 0.
    ambiente.remover(ColetaDados::variavelExecucaoTeste());
    ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    ambiente.definir(kVarChave, kChave);

    // executar() hands back the exception, null when the task ended normally.
    QVERIFY(!CoroTest::executar(ColetaDados::event(eventoDeExemplo())));
    QCOMPARE(servidor.requisicoes().size(), 1);
    QCOMPARE(servidor.requisicoes().at(0).corpo, corpoEsperado());
    QCOMPARE(servidor.requisicoes().at(0).header("Chave"), kChave);
}

void TstColetaDados::eventSobFlagDeTesteNaoEnvia() {
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    ambiente.definir(ColetaDados::variavelExecucaoTeste(), "1");
    ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    ambiente.definir(kVarChave, kChave);

    // Address and key are complete here, so the flag alone keeps the events back. Both forms are
    // tried: the awaited one must end without error, the detached one must also send nothing in
    // the 300 ms that follow.
    QVERIFY(!CoroTest::executar(ColetaDados::event(eventoDeExemplo())));
    AsyncGuard::iniciarSemAguardar(ColetaDados::event(eventoDeExemplo()));
    QTest::qWait(300);
    QCOMPARE(servidor.requisicoes().size(), 0);
}

void TstColetaDados::eventSemDispositivoNaoEnvia() {
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    ambiente.remover(ColetaDados::variavelExecucaoTeste());
    ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    ambiente.definir(kVarChave, kChave);
    // Replaces the sources from init(): the serial's only file does not exist and the model has
    // none. The failure must come before anything is sent.
    WindowsDevice::definirFontes({{m_dir.filePath(QStringLiteral("nao-existe"))}, {}});

    const auto erro = CoroTest::executar(ColetaDados::event(eventoDeExemplo()));
    QCOMPARE(tipoDoErro(erro), QStringLiteral("dispositivo"));
    QTest::qWait(50);
    QCOMPARE(servidor.requisicoes().size(), 0);
}

void TstColetaDados::eventDesacopladoNaoAtrasaQuemChama() {
    ServidorHttpTeste servidor;
    servidor.definirResposta(
        ServidorHttpTeste::Resposta(200, "OK").comAtraso(std::chrono::milliseconds(1500)));
    AmbienteTeste ambiente;
    ambiente.remover(ColetaDados::variavelExecucaoTeste());
    ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    ambiente.definir(kVarChave, kChave);

    bool pronto = false;
    QElapsedTimer relogio;
    relogio.start();
    AsyncGuard::iniciarSemAguardar(
        marcarAoTerminar(ColetaDados::event(eventoDeExemplo()), &pronto));
    // The answer takes 1500 ms, so returning in under 500 ms shows that the caller did not wait
    // for it.
    QVERIFY2(relogio.elapsed() < 500, qPrintable(QString::number(relogio.elapsed())));
    QVERIFY(!pronto);
    // This wait runs the event loop, which lets the request go out. The server has it now but
    // holds the answer back, so the event must still be unfinished.
    QTRY_COMPARE(servidor.requisicoes().size(), 1);
    QVERIFY(!pronto);
    QTRY_VERIFY_WITH_TIMEOUT(pronto, 10000);
    // The event ended only after the server's delay, so it did wait for the answer in the
    // background.
    QVERIFY(relogio.elapsed() >= 1500);
}

// A service that stopped answering: at most four events are under way at once (the rest are
// dropped with a console line), and each ends at the request time limit instead of waiting
// for ever.
void TstColetaDados::eventosPendentesLimitados() {
    ServidorHttpTeste servidor;
    servidor.definirResposta(ServidorHttpTeste::Resposta(200, "OK").emSilencio());
    AmbienteTeste ambiente;
    ambiente.remover(ColetaDados::variavelExecucaoTeste());
    ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    ambiente.definir(kVarChave, kChave);
    // Must exist before the events start, or the lines about the dropped ones would be missed.
    CapturaConsole console;

    QElapsedTimer relogio;
    relogio.start();
    for (int i = 0; i < 6; ++i) {
        AsyncGuard::iniciarSemAguardar(ColetaDados::event(eventoDeExemplo()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(servidor.requisicoes().size(), ColetaDados::maximoEmAndamento, 10000);
    QCOMPARE(ColetaDados::eventosEmAndamento(), ColetaDados::maximoEmAndamento);
    // Six were started and four are under way, which leaves two dropped, each with its own line.
    QCOMPARE(console.texto().count(QStringLiteral("Evento de uso descartado")), 2);

    QTRY_COMPARE_WITH_TIMEOUT(ColetaDados::eventosEmAndamento(), 0, 40000);
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(relogio.elapsed() >= LimitesTempo::requisicaoHttp.count() * 9 / 10,
             qPrintable(QString::number(relogio.elapsed())));
    // Dropped events are not kept for later: with all slots free again, the server still sees no
    // further request.
    QTest::qWait(300);
    QCOMPARE(servidor.requisicoes().size(), ColetaDados::maximoEmAndamento);
    // Room again for the next one.
    AsyncGuard::iniciarSemAguardar(ColetaDados::event(eventoDeExemplo()));
    QTRY_COMPARE_WITH_TIMEOUT(servidor.requisicoes().size(), ColetaDados::maximoEmAndamento + 1,
                              10000);
    // Dropping the connections ends the fifth event, which would otherwise hang until the request
    // time limit.
    servidor.fechar();
    QTRY_COMPARE_WITH_TIMEOUT(ColetaDados::eventosEmAndamento(), 0, 20000);
}

// An empty second column marks the row in which the event must end normally; in the others its
// text must appear on the console.
void TstColetaDados::consoleNuncaMostraAChave_data() {
    QTest::addColumn<QString>("servidorCaso");
    QTest::addColumn<QString>("esperadoNoConsole");
    QTest::newRow("servidor morto") << "morto"
                                    << "Não foi possível enviar o evento de uso: ";
    QTest::newRow("resposta de erro") << "erro"
                                      << "";
    QTest::newRow("sem endereco") << "sem-url"
                                  << "Configuração de implantação ausente";
}

void TstColetaDados::consoleNuncaMostraAChave() {
    QFETCH(QString, servidorCaso);
    QFETCH(QString, esperadoNoConsole);
    ServidorHttpTeste servidor;
    // The body repeats the key, so a console line that quoted the answer would be caught. It
    // matters only in the "erro" row, the one whose address leads to this server.
    servidor.definirResposta(ServidorHttpTeste::Resposta(403, "Forbidden", kChave));
    AmbienteTeste ambiente;
    ambiente.remover(ColetaDados::variavelExecucaoTeste());
    ambiente.definir(kVarChave, kChave);
    if (servidorCaso == QLatin1String("morto")) {
        ambiente.definir(kVarUrl, enderecoDe(portaMorta()));
    } else if (servidorCaso == QLatin1String("erro")) {
        ambiente.definir(kVarUrl, enderecoDe(servidor.porta()));
    } else {
        ambiente.remover(kVarUrl);
    }

    CapturaConsole console;
    bool pronto = false;
    AsyncGuard::iniciarSemAguardar(
        marcarAoTerminar(ColetaDados::event(eventoDeExemplo()), &pronto));
    if (esperadoNoConsole.isEmpty()) {
        // The answer, even an error one carrying the key back, is not examined nor printed.
        QTRY_VERIFY(pronto);
        QCOMPARE(servidor.requisicoes().size(), 1);
    } else {
        QTRY_VERIFY(console.texto().contains(esperadoNoConsole));
        // The event failed, so marcarAoTerminar() never got to raise the flag.
        QVERIFY(!pronto);
    }
    const QString texto = console.texto();
    QVERIFY2(!texto.contains(QString::fromLatin1(kChave)), qPrintable(texto));
    // The first 16 characters are searched for on their own, so a shortened key in a message fails
    // too.
    QVERIFY(!texto.contains(QString::fromLatin1(kChave.left(16))));
}

QTEST_GUILESS_MAIN(TstColetaDados)
#include "tst_coleta_dados.moc"
