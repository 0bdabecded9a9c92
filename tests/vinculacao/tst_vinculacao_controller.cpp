/*
 * Tests the pairing controller without a window. A case gives it a CPF/CNPJ, runs the task
 * returned by gerarCodigo to its end with rodar, and then watches what the countdown does by
 * itself. The other side is SimuladorProcesso, steered by text commands and checked through its
 * log lines, or ServicoVinculacaoTeste, whose callbacks decide what a connection gets; two cases
 * use a closed port instead. The task ends before a code has to be there, so codes are waited for
 * with a timeout.
 */
#include "simulador_processo.h"

#include "pairing/api_vinculacao.h"
#include "pairing/empresa_teste.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/rede_teste.h"
#include "support/registros_teste.h"
#include "support/servico_vinculacao_teste.h"
#include "vinculacao/vinculacao_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The controller's client and SimuladorProcesso get this same key; ServicoVinculacaoTeste is
// started without one.
const QString chaveTeste = QStringLiteral("Y2hhdmUtZG8tY29udHJvbGFkb3ItZGUtdGVzdGU=");

// Builds a new client for each controller, so no case inherits a connection from another. The
// connection limit of 5 s lies well under the 20 s that the waits in the cases allow.
std::shared_ptr<ApiVinculacao> api(const QString &endereco) {
    ApiVinculacao::Parametros p;
    p.endereco = endereco;
    p.chave = chaveTeste;
    p.limiteConexao = 5s;
    return std::make_shared<ApiVinculacao>(p);
}

// Turns the result of rodar into text that QCOMPARE can print. A null exception_ptr means the task
// succeeded and gives the empty QString the cases compare with; an unexpected failure therefore
// shows its own message in the test output.
QString mensagem(const std::exception_ptr &erro) {
    return erro ? mensagemDoErro(erro) : QString();
}

} // namespace

// The class has no fields: each case builds what it needs on the stack. Where there is a service,
// it is declared before the controller, so the controller is destroyed first, while its peer still
// exists. Qt Test runs a slot once for each row filled in by the slot of the same name ending in
// _data.
class TstVinculacaoController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gerarCodigo();
    void falhaPassaAdiante();
    void empresaTesteSoNumaEstacaoNova_data();
    void empresaTesteSoNumaEstacaoNova();
    void codigoExpiradoSubstituidoSemAcao();
    void primeiroCodigoAtrasado();
    void nadaMaisDepoisDaVinculacao();
    void servicoFechaEAContagemConectaDeNovo();
    void falhaNaRenovacaoVoltaAEtapa1();
    void recusaVoltaAEtapa1();
    void duration_data();
    void duration();
};

void TstVinculacaoController::gerarCodigo() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    VinculacaoController controller(api(simulador.endereco()));
    controller.setCpfCnpj(QStringLiteral("12.345.678/0001-95"));
    // The spy starts after the number is set, so the two signals counted below belong to the
    // request alone: loading on, then off.
    QSignalSpy loading(&controller, &VinculacaoController::loadingChanged);
    QCOMPARE(controller.etapa(), 1);
    QCOMPARE(controller.codigo(), QString());

    // The call and the wait are kept apart because loading must already be on when the call
    // returns, before rodar waits for the task.
    auto tarefa = controller.gerarCodigo({});
    QVERIFY(controller.loading());
    QCOMPARE(mensagem(rodar(std::move(tarefa))), QString());
    QCOMPARE(controller.etapa(), 2);
    QVERIFY(!controller.loading());
    QCOMPARE(loading.size(), 2);
    // The countdown runs as soon as step 2 is reached, even if no code has arrived yet.
    QVERIFY(controller.contagemAtiva());

    QTRY_COMPARE_WITH_TIMEOUT(controller.codigo().isEmpty(), false, 20000);
    QCOMPARE(simulador.codigos(), QStringList{controller.codigo()});
    // The log line has the code as its second field and the expiry as its third. section with only
    // a start index takes everything from the third field on, so the expiry is compared to the
    // millisecond.
    const QString linha = simulador.linhas.filter(QStringLiteral("codigo ")).first();
    QCOMPARE(controller.dataExpiracao(),
             QDateTime::fromString(linha.section(QLatin1Char(' '), 2), Qt::ISODateWithMs));
    // The simulator was given no lifetime here and its codes last about 300 s. The lower bound
    // leaves 10 s for a slow machine.
    QVERIFY(controller.duration() >= 290 && controller.duration() <= 300);
    // The number was set with its punctuation, but the path must carry only the digits:
    // 12.345.678/0001-95 becomes 12345678000195. The count of 1 also rules out a second
    // connection.
    QCOMPARE(simulador.quantas(QStringLiteral("conexao /api/v1/gerar-codigo/12345678000195"
                                              "?aplicativo=2")),
             1);
}

// The test company pairs at once, with no confirmation from anyone: a station that was ever paired
// with an establishment refuses it (the counter must not be able to take it over), a fresh one
// keeps it.
void TstVinculacaoController::empresaTesteSoNumaEstacaoNova_data() {
    // antes names the pairing to store before the attempt, and recusada tells which branch of
    // checks applies. A test-store pairing does not count as an establishment, so that row is
    // accepted like the fresh one.
    QTest::addColumn<QString>("antes");
    QTest::addColumn<bool>("recusada");
    QTest::newRow("fresh station") << QString() << false;
    QTest::newRow("paired with the test store before") << QStringLiteral("lojaTeste") << false;
    QTest::newRow("paired with a local server") << QStringLiteral("trama") << true;
    QTest::newRow("paired with the cloud, pairing since deleted")
        << QStringLiteral("orbeApagada") << true;
}

void TstVinculacaoController::empresaTesteSoNumaEstacaoNova() {
    QFETCH(QString, antes);
    QFETCH(bool, recusada);
    // Gives each row its own data folder before the first record is touched; a pairing left by one
    // row would change the answer for the next.
    PastaDadosTemporaria dir;
    QVERIFY(dir.isValid());
    if (antes == QLatin1String("lojaTeste")) {
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt);
    } else if (antes == QLatin1String("trama")) {
        salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("10.0.0.5"),
                         QStringLiteral("5432"));
    } else if (antes == QLatin1String("orbeApagada")) {
        VinculacaoEntity vinculacao =
            salvarVinculacao(VinculacaoAplicativoEnum::orbe, std::nullopt, std::nullopt);
        vinculacao.base().dataHoraDeletado = QDateTime::currentDateTime();
        // After this, getFirst finds nothing, yet the attempt must still be refused. The decision
        // therefore has to rest on the station's history and not on the current pairing.
        VinculacaoService().deletar(vinculacao);
        QVERIFY(!VinculacaoService().getFirst());
    }
    // Kept to show that a refusal leaves the stored pairing as it was. For the deleted pairing
    // both reads are empty, so nothing may have been created either.
    const std::optional<VinculacaoEntity> antesDaTentativa = VinculacaoService().getFirst();
    // Nothing listens here: the test company never needs the service.
    VinculacaoController controller(
        api(QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste() + QStringLiteral("/api/v1")),
        [] { return VinculacaoRepository::jaVinculadaAEstabelecimento(); });
    controller.setCpfCnpj(QStringLiteral("11.222.333/0001-81"));
    // The callback writes to this local through a reference. That works because rodar waits for
    // the task to end before the flag is read.
    bool vinculou = false;
    const QString falha =
        mensagem(rodar(controller.gerarCodigo([&](const DadosAplicativo &) { vinculou = true; })));
    // A refusal comes out of the task as its error and must leave no trace: no callback, step 1,
    // loading off and the same record.
    if (recusada) {
        QCOMPARE(falha, VinculacaoController::mensagemEmpresaTesteRecusada);
        QVERIFY(!vinculou);
        QCOMPARE(controller.etapa(), 1);
        QVERIFY(!controller.loading());
        QCOMPARE(VinculacaoService().getFirst(), antesDaTentativa);
    } else {
        QCOMPARE(falha, QString());
        QVERIFY(vinculou);
    }
}

// A failure of the first connection comes out of the task itself, to the caller that waits for it.
// Once the task has ended nobody waits any more, so later failures are reported by the
// falhaRenovacao signal instead.
void TstVinculacaoController::falhaPassaAdiante() {
    VinculacaoController controller(
        api(QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste() + QStringLiteral("/api/v1")));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QCOMPARE(mensagem(rodar(controller.gerarCodigo({}))), ApiVinculacao::mensagemConexaoRecusada);
    QCOMPARE(controller.etapa(), 1);
    QVERIFY(!controller.loading());
    QVERIFY(!controller.contagemAtiva());
}

// The service gives codes that expire in 1 s: each is replaced when its countdown ends, on the
// same connection, without anything done.
void TstVinculacaoController::codigoExpiradoSubstituidoSemAcao() {
    SimuladorProcesso simulador(chaveTeste, 1);
    QVERIFY(simulador.iniciar());
    VinculacaoController controller(api(simulador.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QCOMPARE(mensagem(rodar(controller.gerarCodigo({}))), QString());
    // Three codes mean that two countdowns have ended, which is why at least two requests for a
    // new code are expected below.
    QTRY_VERIFY_WITH_TIMEOUT(simulador.codigos().size() >= 3, 20000);
    // Both sides are read again on each try: the simulator may log a new code just before the
    // controller has received it, and with codes of 1 s the last one keeps changing.
    QTRY_COMPARE_WITH_TIMEOUT(controller.codigo(), simulador.codigos().last(), 20000);
    QVERIFY(simulador.quantas(QStringLiteral("codigo-expirado")) >= 2);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 1);
    QCOMPARE(controller.etapa(), 2);
}

// Until the first code arrives the countdown runs for 1 s; its end asks for a code once.
void TstVinculacaoController::primeiroCodigoAtrasado() {
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    // The service sends nothing on connection and answers only when a message comes in. The first
    // code can thus arrive only as the reply to the request made when the countdown ends.
    servico.aoReceber = [&](int c, const QString &) {
        servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("TARDE1"),
                                                         QDateTime::currentDateTime().addSecs(60)));
    };
    VinculacaoController controller(api(servico.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QCOMPARE(mensagem(rodar(controller.gerarCodigo({}))), QString());
    QCOMPARE(controller.etapa(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(controller.codigo(), QStringLiteral("TARDE1"), 20000);
    // The first argument is the index of the connection, counted from 0.
    QCOMPARE(servico.quantos(0, QStringLiteral("codigo-expirado")), 1);
    // Longer than the 1 s countdown, so a second request would show up here. The code itself lasts
    // 60 s and gives no reason for one.
    QTest::qWait(1500);
    QCOMPARE(servico.quantos(0, QStringLiteral("codigo-expirado")), 1);
    QCOMPARE(servico.conexoes().size(), 1);
}

void TstVinculacaoController::nadaMaisDepoisDaVinculacao() {
    SimuladorProcesso simulador(chaveTeste, 2);
    QVERIFY(simulador.iniciar());
    VinculacaoController controller(api(simulador.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    // A list and not a flag, so that pairing data delivered twice would be noticed.
    QList<DadosAplicativo> recebidos;
    QCOMPARE(mensagem(rodar(controller.gerarCodigo(
                 [&](const DadosAplicativo &dados) { recebidos << dados; }))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(controller.codigo().isEmpty(), false, 20000);
    // Sent once the controller has the code and while its 2 s are still running: a countdown that
    // ended first would log a request and break the count of 0 below.
    simulador.comando(QStringLiteral("trama 10.0.0.5 5432"));
    QTRY_COMPARE_WITH_TIMEOUT(recebidos.size(), 1, 20000);
    QVERIFY(!controller.contagemAtiva());
    QCOMPARE(recebidos.first().host, std::optional<QString>(QStringLiteral("10.0.0.5")));
    // Past the code's expiry: no new request, no new connection.
    QTest::qWait(3000);
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 0);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 1);
    QCOMPARE(recebidos.size(), 1);
}

// Losing the connection is no failure by itself: the countdown keeps running, and its end opens a
// new connection, which brings a new code. Hence two connections but no codigo-expirado message
// and no falhaRenovacao.
void TstVinculacaoController::servicoFechaEAContagemConectaDeNovo() {
    SimuladorProcesso simulador(chaveTeste, 2);
    QVERIFY(simulador.iniciar());
    VinculacaoController controller(api(simulador.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QSignalSpy falhas(&controller, &VinculacaoController::falhaRenovacao);
    QCOMPARE(mensagem(rodar(controller.gerarCodigo({}))), QString());
    QTRY_COMPARE_WITH_TIMEOUT(simulador.codigos().size(), 1, 20000);
    simulador.comando(QStringLiteral("fechar"));
    QTRY_COMPARE_WITH_TIMEOUT(simulador.comecam(QStringLiteral("conexao ")), 2, 20000);
    // value(1) gives an empty string while the second code is not logged yet, where at(1) would
    // stop the test.
    QTRY_COMPARE_WITH_TIMEOUT(controller.codigo(), simulador.codigos().value(1), 20000);
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 0);
    QCOMPARE(falhas.size(), 0);
    QCOMPARE(controller.etapa(), 2);
}

// The service is gone when the countdown ends: the failure is reported and the screen goes
// back to step 1.
void TstVinculacaoController::falhaNaRenovacaoVoltaAEtapa1() {
    SimuladorProcesso simulador(chaveTeste, 1);
    QVERIFY(simulador.iniciar());
    VinculacaoController controller(api(simulador.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QSignalSpy falhas(&controller, &VinculacaoController::falhaRenovacao);
    QCOMPARE(mensagem(rodar(controller.gerarCodigo({}))), QString());
    QTRY_COMPARE_WITH_TIMEOUT(simulador.codigos().size(), 1, 20000);
    // The simulator is stopped after its first code, so the connection the controller needs for
    // the next one is refused.
    simulador.parar();
    QTRY_COMPARE_WITH_TIMEOUT(falhas.size(), 1, 20000);
    QCOMPARE(falhas.first().first().toString(), ApiVinculacao::mensagemConexaoRecusada);
    QCOMPARE(controller.etapa(), 1);
    QVERIFY(!controller.loading());
    QVERIFY(!controller.contagemAtiva());
}

// Pairing data that must not be stored, on the open connection or on the one the countdown
// opens after the service closed the first: step 1, the reason in `vinculacaoRecusada`, no
// pairing data and no further request.
void TstVinculacaoController::recusaVoltaAEtapa1() {
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    // Only the port is meant to be refused: 70000 is above 65535, the highest TCP port. The
    // expected message quotes it, which shows that no other field caused the refusal.
    const QJsonObject recusada = ServicoVinculacaoTeste::vinculacao(
        QJsonObject{{QStringLiteral("IdVinculacaoAplicativo"), QStringLiteral("v1")},
                    {QStringLiteral("CpfCnpj"), QStringLiteral("12345678000195")},
                    {QStringLiteral("NomeEmpresa"), QStringLiteral("R")},
                    {QStringLiteral("IdCliente"), 7},
                    {QStringLiteral("Aplicativo"), 1},
                    {QStringLiteral("Host"), QStringLiteral("10.0.0.5")},
                    {QStringLiteral("Porta"), QStringLiteral("70000")}});
    // The first connection gets a code of 1 s and is closed; the second, opened when the
    // countdown ends, gets the refused data at once.
    servico.aoConectar = [&](int c) {
        // c is the index of the connection, starting at 0, and the same index is passed to enviar
        // and fechar.
        if (c == 0) {
            servico.enviar(
                c, ServicoVinculacaoTeste::codigo(QStringLiteral("ABC123"),
                                                  QDateTime::currentDateTimeUtc().addSecs(1)));
            servico.fechar(c);
            return;
        }
        servico.enviar(c, recusada);
    };
    VinculacaoController controller(api(servico.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QSignalSpy recusas(&controller, &VinculacaoController::vinculacaoRecusada);
    QSignalSpy falhas(&controller, &VinculacaoController::falhaRenovacao);
    int vinculacoes = 0;
    QCOMPARE(mensagem(rodar(controller.gerarCodigo(
                 [&vinculacoes](const DadosAplicativo &) { ++vinculacoes; }))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recusas.size(), 1, 20000);
    QCOMPARE(recusas.first().first().toString(),
             QStringLiteral("O serviço de vinculação enviou uma porta inválida: \"70000\". A "
                            "vinculação não foi salva."));
    // A refusal and a failed renewal are separate outcomes: the first raises vinculacaoRecusada
    // and must not raise falhaRenovacao as well.
    QCOMPARE(falhas.size(), 0);
    QCOMPARE(vinculacoes, 0);
    QCOMPARE(controller.etapa(), 1);
    QVERIFY(!controller.loading());
    QVERIFY(!controller.contagemAtiva());
    // Long enough for another 1 s countdown to end. The connections stay at two and the refusals
    // at one, so the refusal really stopped the cycle.
    QTest::qWait(1500);
    QCOMPARE(servico.conexoes().size(), 2);
    QCOMPARE(recusas.size(), 1);
}

void TstVinculacaoController::duration_data() {
    QTest::addColumn<int>("milissegundos");
    QTest::addColumn<int>("minimo");
    QTest::addColumn<int>("maximo");
    // The duration never falls below 1 s, even for an expiry 5 s in the past; 0.4 s is likewise
    // raised to 1.
    QTest::newRow("já passou") << -5000 << 1 << 1;
    QTest::newRow("menos de 1 s") << 400 << 1 << 1;
    // 10.7 s left gives 10, because the fraction is cut and not rounded up. It gives 9 if more
    // than 0.7 s pass before the duration is worked out.
    QTest::newRow("fração descartada") << 10700 << 9 << 10;
    // The loopback round trip may take under a millisecond: then all 300 s are left.
    QTest::newRow("cinco minutos") << 300000 << 298 << 300;
}

void TstVinculacaoController::duration() {
    QFETCH(int, milissegundos);
    QFETCH(int, minimo);
    QFETCH(int, maximo);
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    // Fixed before the controller connects, so the time the connection takes is lost from the
    // duration; the ranges in the rows allow for that.
    const QDateTime expiracao = QDateTime::currentDateTime().addMSecs(milissegundos);
    servico.aoConectar = [&](int c) {
        servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("D1"), expiracao));
    };
    VinculacaoController controller(api(servico.endereco()));
    controller.setCpfCnpj(QStringLiteral("12345678000195"));
    QSignalSpy contagens(&controller, &VinculacaoController::contagemIniciada);
    QCOMPARE(mensagem(rodar(controller.gerarCodigo({}))), QString());
    QTRY_COMPARE_WITH_TIMEOUT(controller.codigo(), QStringLiteral("D1"), 20000);
    // Read once, so that the range check and the message printed on failure use the same value.
    const int segundos = controller.duration();
    QVERIFY2(segundos >= minimo && segundos <= maximo, qPrintable(QString::number(segundos)));
    // Only checks that a countdown was announced, not how often: one may already run before the
    // code brings its own.
    QVERIFY(!contagens.isEmpty());
}

// A core application with an event loop is enough here, as no widget is created. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstVinculacaoController)
#include "tst_vinculacao_controller.moc"
