/*
 * Exercises ApiVinculacao against the simulator process, whose printed lines tell what the service
 * saw, against an in-process service whose hooks send chosen frames, and against ports that refuse
 * or stay silent. A test calls `vincular`, reads its failure as an exception pointer from `rodar`,
 * and finds in Recebido what the callbacks delivered. Codes and pairing data come as later frames,
 * so most checks on them wait with the event loop running. The `fromMap` tests need no socket and
 * convert JSON objects directly.
 */
#include "simulador_processo.h"

#include "pairing/api_vinculacao.h"
#include "pairing/empresa_teste.h"
#include "support/ambiente_teste.h"
#include "support/apoio_telemetria.h"
#include "support/coro_test.h"
#include "support/rede_teste.h"
#include "support/servico_vinculacao_teste.h"
#include "utils/erro_sistema.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using namespace std::chrono_literals;

namespace {

// The simulator is started with this key, and `parametros` uses it unless a test passes another.
const QString chaveTeste = QStringLiteral("Q2hhdmUrZGUvdGVzdGUrMTIzNDU2Nzg5MA==");

// What the callbacks received.
struct Recebido {
    QList<CodigoVinculacao> codigos;
    QList<DadosAplicativo> dados;
    QStringList recusas;

    // The returned callbacks hold `this`, so the struct must stay in place while they can still be
    // called.
    IApiVinculacao::OnCodigo onCodigo() {
        return [this](const CodigoVinculacao &v) { codigos << v; };
    }
    IApiVinculacao::OnVinculacao onVinculacao() {
        return [this](const DadosAplicativo &d) { dados << d; };
    }
    IApiVinculacao::OnRecusa onRecusa() {
        return [this](const QString &mensagem) { recusas << mensagem; };
    }
};

// Sets only the address and the key. Everything else keeps its default, and tests that need
// shorter times change the returned object before building the api.
ApiVinculacao::Parametros parametros(const QString &endereco, const QString &chave = chaveTeste) {
    ApiVinculacao::Parametros p;
    p.endereco = endereco;
    p.chave = chave;
    return p;
}

// A null pointer means that the call ended without failure and gives an empty text, so comparing
// the result with QString() is how the tests check for success.
QString mensagem(const std::exception_ptr &erro) {
    return erro ? mensagemDoErro(erro) : QString();
}

} // namespace

class TstApiVinculacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before every data row as well as every test function, so each one starts
    // with the settings read again.
    void init() { DeploymentSettings::recarregar(); }

    void enderecoSemPontuacao_data();
    void enderecoSemPontuacao();
    void chaveErradaRecusada_data();
    void chaveErradaRecusada();
    void doisPedidosUmaConexao();
    void falhasDeConexao_data();
    void falhasDeConexao();
    void pingPeriodico();
    void vinculacaoFechaOSocket();
    void servicoFechaOSocket();
    void frameInvalidoIgnoradoEChaveNuncaEscrita();
    void empresaTeste_data();
    void empresaTeste();
    void dadosAplicativoFromMap_data();
    void dadosAplicativoFromMap();
    void vinculacaoFromMap_data();
    void vinculacaoFromMap();
    void enderecoDosDados_data();
    void enderecoDosDados();
    void dadosRecusadosFechamOSocket_data();
    void dadosRecusadosFechamOSocket();
    void mensagemGrandeDemaisRecusada_data();
    void mensagemGrandeDemaisRecusada();
};

void TstApiVinculacao::enderecoSemPontuacao_data() {
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<QString>("digitos");
    QTest::newRow("cnpj com máscara") << "12.345.678/0001-95"
                                      << "12345678000195";
    QTest::newRow("cpf com máscara") << "123.456.789-09"
                                     << "12345678909";
    QTest::newRow("espaços em volta") << "  98765432100  "
                                      << "98765432100";
}

void TstApiVinculacao::enderecoSemPontuacao() {
    QFETCH(QString, digitado);
    QFETCH(QString, digitos);
    SimuladorProcesso simulador(chaveTeste);
    // The port is known only after the simulator's first line, so the address must not be asked
    // for earlier.
    QVERIFY(simulador.iniciar());
    ApiVinculacao api(parametros(simulador.endereco()));
    Recebido recebido;

    const auto erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                           digitado, AplicativoVinculadoEnum::quilora));
    QCOMPARE(mensagem(erro), QString());
    QVERIFY(api.possuiWebSocket());
    // `vincular` can end before the first code arrives, so the code is waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
    // The line quotes the path and query that the service received. For the first row it must end
    // in "12345678000195?aplicativo=2", with the punctuation already gone.
    QCOMPARE(simulador.quantas(QStringLiteral("conexao /api/v1/gerar-codigo/") + digitos +
                               QStringLiteral("?aplicativo=2")),
             1);
    // Exactly one code was sent, and it is the one the callback got.
    QCOMPARE(simulador.codigos(), QStringList{recebido.codigos.first().codigo});
    // The simulator gives codes 300 seconds by default; asking for more than 200 leaves room for a
    // slow machine.
    QVERIFY(recebido.codigos.first().dataExpiracao > QDateTime::currentDateTime().addSecs(200));
}

void TstApiVinculacao::chaveErradaRecusada_data() {
    QTest::addColumn<QString>("chave");
    QTest::newRow("outra chave") << QStringLiteral("Y2hhdmUtZXJyYWRhLWRvLWNsaWVudGU=");
    // A key that is right except for its missing end must be refused just like a foreign one.
    QTest::newRow("a chave sem o último caractere") << chaveTeste.chopped(1);
}

// The service refuses the handshake: that is not a refused connection, and the key sent is in
// no text.
void TstApiVinculacao::chaveErradaRecusada() {
    QFETCH(QString, chave);
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    ApiVinculacao api(parametros(simulador.endereco(), chave));
    Recebido recebido;
    // Capturing starts before the call, so text written during the handshake is included.
    CapturaConsole console;
    QStringList detalhes;
    // Technical details go to this list instead of the usual record, so the test can look for the
    // status and the key in them.
    ErroSistema::definirRegistro(
        [&detalhes](const QString &, const QString &detalhe) { detalhes << detalhe; });
    // The recorder refers to the local list. The guard removes it before the list is destroyed,
    // even when a failed check returns early.
    const auto restaurar = qScopeGuard([] { ErroSistema::definirRegistro({}); });

    const auto erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                           QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
    const QString texto = mensagem(erro);
    QVERIFY2(texto.startsWith(ApiVinculacao::prefixoErro), qPrintable(texto));
    // Said in the station's words; the handshake's "401" is the technical detail in the log.
    QVERIFY2(texto.contains(QLatin1String("recusou o acesso")), qPrintable(texto));
    // The refusal is recorded once, not once per layer that sees it.
    QCOMPARE(detalhes.size(), 1);
    QVERIFY2(detalhes.first().contains(QLatin1String("401")), qPrintable(detalhes.first()));
    QVERIFY(!detalhes.first().contains(chave));
    QVERIFY(!texto.contains(chave));
    QVERIFY(!console.texto().contains(chave));
    QVERIFY(!api.possuiWebSocket());
    // This line comes from another process and may arrive after `vincular` has already failed,
    // hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(simulador.quantas(QStringLiteral("recusada chave-invalida")), 1,
                              20000);
    QVERIFY(recebido.codigos.isEmpty());
}

void TstApiVinculacao::doisPedidosUmaConexao() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    ApiVinculacao api(parametros(simulador.endereco()));
    Recebido recebido;

    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
    // The socket from the first request is still open, so this call must ask for a new code over
    // it rather than connect again.
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 2, 20000);

    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 1);
    // The second request reaches the service as this event on the same connection. Together with
    // the single "conexao" line it shows that the socket was reused.
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 1);
    // Both codes reached the callback in the order the service sent them.
    QCOMPARE(simulador.codigos(),
             (QStringList{recebido.codigos[0].codigo, recebido.codigos[1].codigo}));
}

void TstApiVinculacao::falhasDeConexao_data() {
    QTest::addColumn<bool>("mudo");
    QTest::addColumn<QString>("texto");
    // The two rows keep apart a port where nothing listens and a server that never completes the
    // handshake: each has its own message.
    QTest::newRow("porta recusada") << false << ApiVinculacao::mensagemConexaoRecusada;
    QTest::newRow("sem aperto de mão") << true << ApiVinculacao::mensagemTempoExcedido;
}

void TstApiVinculacao::falhasDeConexao() {
    QFETCH(bool, mudo);
    QFETCH(QString, texto);
    ServidorMudo servidorMudo;
    // The silent server exists in both rows, but only the second one connects to it.
    const QString porta = mudo ? QString::number(servidorMudo.serverPort()) : portaFechadaTeste();
    auto p = parametros(QStringLiteral("ws://127.0.0.1:") + porta + QStringLiteral("/api/v1"));
    // A short limit keeps the silent row quick; the refused row should fail without needing it.
    p.limiteConexao = 800ms;
    ApiVinculacao api(p);
    Recebido recebido;
    QElapsedTimer relogio;
    relogio.start();

    const auto erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                           QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
    QCOMPARE(mensagem(erro), texto);
    QVERIFY(!api.possuiWebSocket());
    if (mudo) {
        // The failure must come from waiting out the limit, not from an early error. The bound
        // lies 100 ms under the 800 ms limit to allow for timer inaccuracy.
        QVERIFY(relogio.elapsed() >= 700);
    }
}

void TstApiVinculacao::pingPeriodico() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    auto p = parametros(simulador.endereco());
    // Short enough for several pings to fit easily into the wait below.
    p.intervaloPing = 150ms;
    ApiVinculacao api(p);
    Recebido recebido;
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    // Three pings show a repeating timer; a single one could come from a timer that fires once.
    QTRY_VERIFY_WITH_TIMEOUT(simulador.quantas(QStringLiteral("ping")) >= 3, 20000);
    // The pings kept one connection alive and did not cause a new one.
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 1);
}

void TstApiVinculacao::vinculacaoFechaOSocket() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    auto p = parametros(simulador.endereco());
    p.intervaloPing = 100ms;
    ApiVinculacao api(p);
    Recebido recebido;
    // The spy is attached before the first request so that no closing can be missed.
    QSignalSpy fechado(&api, &ApiVinculacao::webSocketFechado);
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);

    // Makes the simulator send pairing data for the orbe application.
    simulador.comando(QStringLiteral("orbe true"));
    QTRY_COMPARE_WITH_TIMEOUT(recebido.dados.size(), 1, 20000);
    // There is no wait here: once the data has been delivered, the closing must already have been
    // signalled, exactly once.
    QCOMPARE(fechado.size(), 1);
    QVERIFY(!api.possuiWebSocket());
    QTRY_COMPARE_WITH_TIMEOUT(simulador.quantas(QStringLiteral("desconexao")), 1, 20000);
    // Counted only after the service has seen the disconnection, so no ping still on its way can
    // change the number. The 400 ms that follow span four ping intervals, enough for a timer left
    // running to show itself.
    const int pings = simulador.quantas(QStringLiteral("ping"));
    QTest::qWait(400);
    QCOMPARE(simulador.quantas(QStringLiteral("ping")), pings);
    // Checked again after the pause: the same pairing must not be delivered twice.
    QCOMPARE(recebido.dados.size(), 1);
    QCOMPARE(recebido.dados.first().aplicativo.value(), int(AplicativoEnum::orbe));
    QCOMPARE(recebido.dados.first().cpfCnpj, QStringLiteral("12345678000195"));

    // The next request is a new connection.
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 2, 20000);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 2);
    // With the old socket gone, the second code was asked for by connecting, not by a renewal
    // event as on an open socket.
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 0);
}

// The service closes the socket while a code is shown: it is forgotten, and the next request
// connects anew instead of sending into a dead socket.
void TstApiVinculacao::servicoFechaOSocket() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    ApiVinculacao api(parametros(simulador.endereco()));
    Recebido recebido;
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);

    // Tells the simulator to close its side; the api has to notice this by itself, without a call
    // from the test.
    simulador.comando(QStringLiteral("fechar"));
    QTRY_VERIFY_WITH_TIMEOUT(!api.possuiWebSocket(), 20000);
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 2, 20000);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 2);
    // The new code came with the new connection, so no renewal was sent into the closed one.
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 0);
}

void TstApiVinculacao::frameInvalidoIgnoradoEChaveNuncaEscrita() {
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    const QDateTime expiracao = QDateTime::currentDateTimeUtc().addSecs(120);
    // Sends five frames as soon as a client connects: text that is not JSON, a code without its
    // expiry, an unknown event carrying the key, pairing data with the key as its document and
    // other fields missing, and at last a valid code. The first four must be skipped without
    // ending the exchange.
    servico.aoConectar = [&](int c) {
        servico.enviar(c, QStringLiteral("isto não é JSON"));
        servico.enviar(c,
                       QJsonObject{{QStringLiteral("evento"), QStringLiteral("codigo")},
                                   {QStringLiteral("data"),
                                    QJsonObject{{QStringLiteral("codigo"), QStringLiteral("X")}}}});
        servico.enviar(c, QStringLiteral("{\"evento\":\"eco\",\"chave\":\"") + chaveTeste +
                              QStringLiteral("\"}"));
        servico.enviar(c, QJsonObject{{QStringLiteral("evento"), QStringLiteral("vinculacao")},
                                      {QStringLiteral("data"),
                                       QJsonObject{{QStringLiteral("CpfCnpj"), chaveTeste}}}});
        servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("ABC123"), expiracao));
    };
    ApiVinculacao api(parametros(servico.endereco()));
    Recebido recebido;
    CapturaConsole console;

    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         recebido.onRecusa(), QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    // WebSocket frames arrive in order, so once the last one is delivered the four before it have
    // been handled too. A size of 1 also shows that the incomplete code "X" was not passed on.
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
    QCOMPARE(recebido.codigos.first().codigo, QStringLiteral("ABC123"));
    // An exact comparison: the expiry has to survive its trip as text down to the millisecond.
    QCOMPARE(recebido.codigos.first().dataExpiracao, expiracao);
    QVERIFY(recebido.dados.isEmpty());
    QVERIFY(api.possuiWebSocket());
    const QString escrito = console.texto();
    QVERIFY2(escrito.contains(QStringLiteral("Frame de vinculação ignorado")), qPrintable(escrito));
    QVERIFY2(escrito.contains(QStringLiteral("isto não é JSON")), qPrintable(escrito));
    // The frame that carried the key is still logged, so the check below cannot pass merely
    // because that frame was left out.
    QVERIFY2(escrito.contains(QLatin1String("\"eco\"")), qPrintable(escrito));
    QVERIFY2(!escrito.contains(chaveTeste), qPrintable(escrito));
    QCOMPARE(servico.conexoes().size(), 1);
    // The service did receive the key, so its absence from the console is not due to its never
    // having been used.
    QCOMPARE(servico.conexoes().first().chave, chaveTeste.toUtf8());
}

void TstApiVinculacao::empresaTeste_data() {
    QTest::addColumn<QByteArray>("configurado");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<bool>("lojaTeste");
    // An empty column means that the variable is not set, and the built-in number applies.
    QTest::newRow("padrão") << QByteArray() << "11.222.333/0001-81" << true;
    QTest::newRow("padrão sem máscara") << QByteArray() << "11222333000181" << true;
    QTest::newRow("configurado") << QByteArray("98.765.432/0001-98") << "98765432000198" << true;
    // A configured number replaces the built-in one instead of adding to it, so the built-in one
    // goes to the network like any other company.
    QTest::newRow("configurado: o padrão conecta")
        << QByteArray("98765432000198") << "11.222.333/0001-81" << false;
}

// The test company pairs with the test store without any connection (here any connection
// would be refused).
void TstApiVinculacao::empresaTeste() {
    QFETCH(QByteArray, configurado);
    QFETCH(QString, digitado);
    QFETCH(bool, lojaTeste);
    AmbienteTeste ambiente;
    if (configurado.isEmpty()) {
        ambiente.remover("QUILORA_CNPJ_EMPRESA_TESTE");
    } else {
        ambiente.definir("QUILORA_CNPJ_EMPRESA_TESTE", configurado);
    }
    // Values set on the machine running the test would otherwise replace the default name and id
    // expected below.
    ambiente.remover("QUILORA_NOME_EMPRESA_TESTE");
    ambiente.remover("QUILORA_ID_CLIENTE_EMPRESA_TESTE");
    // With a closed port, any attempt to connect becomes a visible "connection refused" failure.
    ApiVinculacao api(parametros(QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()));
    Recebido recebido;

    const auto erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                           digitado, AplicativoVinculadoEnum::quilora));
    if (!lojaTeste) {
        QCOMPARE(mensagem(erro), ApiVinculacao::mensagemConexaoRecusada);
        return;
    }
    QCOMPARE(mensagem(erro), QString());
    // No waiting is needed: both callbacks have run by the time `vincular` ends.
    QCOMPARE(recebido.codigos.size(), 1);
    // The code is empty because nobody has to type it; only the expiry is filled in.
    QCOMPARE(recebido.codigos.first().codigo, QString());
    const qint64 restante =
        QDateTime::currentDateTime().secsTo(recebido.codigos.first().dataExpiracao);
    // The expiry lies 300 seconds ahead, and up to ten of them may pass before this line.
    QVERIFY2(restante >= 290 && restante <= 300, qPrintable(QString::number(restante)));
    QCOMPARE(recebido.dados.size(), 1);
    const DadosAplicativo &dados = recebido.dados.first();
    QCOMPARE(dados.aplicativo.value(), int(AplicativoEnum::lojaTeste));
    // The document comes back as digits only, even when configured with punctuation:
    // "98.765.432/0001-98" gives "98765432000198".
    QCOMPARE(dados.cpfCnpj,
             QString::fromLatin1(configurado.isEmpty() ? QByteArray("11222333000181") : configurado)
                 .remove(QRegularExpression(QStringLiteral("\\D"))));
    QCOMPARE(dados.nomeEmpresa, QString::fromUtf8(EmpresaTeste::nomeEmpresaPadrao));
    bool ok = false;
    const int id = dados.idVinculacaoAplicativo.toInt(&ok);
    // toInt returns 0 for text that is no number, which the range alone would accept, so `ok` is
    // checked as well.
    QVERIFY(ok && id >= 0 && id <= 998);
    // The test store carries no server address or details, so these optionals must be unset rather
    // than empty.
    QVERIFY(!dados.host && !dados.porta && !dados.detalhes);
    QVERIFY(!api.possuiWebSocket());
}

void TstApiVinculacao::dadosAplicativoFromMap_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("aplicativo"); // 0: the conversion fails
    // Holds the fields the rows share and ends in a comma, so each row adds its own fields and the
    // closing brace.
    const QByteArray base = R"("IdVinculacaoAplicativo":"v1","CpfCnpj":"123","NomeEmpresa":"R",)";
    QTest::newRow("trama com host e porta")
        << QByteArray("{" + base +
                      R"("IdCliente":7,"Aplicativo":1,"Host":"10.0.0.5","Porta":"5432"})")
        << 1;
    QTest::newRow("orbe com detalhes")
        << QByteArray("{" + base +
                      R"("IdCliente":7,"Aplicativo":2,"Detalhes":{"ServidorLocal":true}})")
        << 2;
    QTest::newRow("loja teste") << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":3})") << 3;
    // Codes 1 to 4 convert, and the next row shows that 5 does not.
    QTest::newRow("quarto código")
        << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":4})") << 4;
    QTest::newRow("código fora da tabela")
        << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":5})") << 0;
    QTest::newRow("sem IdCliente") << QByteArray("{" + base + R"("Aplicativo":1})") << 0;
    // Numbers are not read from text: a quoted 7 for "IdCliente" fails, as does a quoted 1 for
    // "Aplicativo" below.
    QTest::newRow("IdCliente texto")
        << QByteArray("{" + base + R"("IdCliente":"7","Aplicativo":1})") << 0;
    QTest::newRow("Aplicativo texto")
        << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":"1"})") << 0;
    QTest::newRow("sem NomeEmpresa")
        << QByteArray(
               R"({"IdVinculacaoAplicativo":"v1","CpfCnpj":"1","IdCliente":7,"Aplicativo":1})")
        << 0;
    QTest::newRow("Detalhes não objeto")
        << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":2,"Detalhes":"x"})") << 0;
}

void TstApiVinculacao::dadosAplicativoFromMap() {
    QFETCH(QByteArray, json);
    QFETCH(int, aplicativo);
    const QJsonObject map = QJsonDocument::fromJson(json).object();
    // Malformed JSON in a row would become an empty object and make a row that expects failure
    // pass for the wrong reason.
    QVERIFY(!map.isEmpty());
    if (aplicativo == 0) {
        QVERIFY_THROWS_EXCEPTION(ConversaoVinculacaoException, DadosAplicativo::fromMap(map));
        return;
    }
    const DadosAplicativo dados = DadosAplicativo::fromMap(map);
    QCOMPARE(dados.aplicativo.value(), aplicativo);
    QCOMPARE(dados.idCliente, 7);
    QCOMPARE(dados.idVinculacaoAplicativo, QStringLiteral("v1"));
    // Back to the same object.
    QCOMPARE(dados.toMap(), map);
}

void TstApiVinculacao::vinculacaoFromMap_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valido");
    QTest::newRow("utc") << QByteArray(R"({"codigo":"A1","dataExpiracao":"2030-01-02T03:04:05Z"})")
                         << true;
    // Five past midnight at three hours behind UTC is 03:04:05 UTC, the same instant as in the row
    // above, so one expected value serves both.
    QTest::newRow("com fuso")
        << QByteArray(R"({"codigo":"A1","dataExpiracao":"2030-01-02T00:04:05.000-03:00"})") << true;
    QTest::newRow("sem data") << QByteArray(R"({"codigo":"A1"})") << false;
    QTest::newRow("data inválida")
        << QByteArray(R"({"codigo":"A1","dataExpiracao":"amanhã"})") << false;
    QTest::newRow("código número")
        << QByteArray(R"({"codigo":1,"dataExpiracao":"2030-01-02T03:04:05Z"})") << false;
}

void TstApiVinculacao::vinculacaoFromMap() {
    QFETCH(QByteArray, json);
    QFETCH(bool, valido);
    const QJsonObject map = QJsonDocument::fromJson(json).object();
    if (!valido) {
        QVERIFY_THROWS_EXCEPTION(ConversaoVinculacaoException, CodigoVinculacao::fromMap(map));
        return;
    }
    const CodigoVinculacao vinculacao = CodigoVinculacao::fromMap(map);
    QCOMPARE(vinculacao.codigo, QStringLiteral("A1"));
    // Converted to UTC first, so the comparison does not depend on the zone in which the date was
    // kept.
    QCOMPARE(vinculacao.dataExpiracao.toUTC(),
             QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

void TstApiVinculacao::enderecoDosDados_data() {
    QTest::addColumn<QJsonValue>("host");
    QTest::addColumn<QJsonValue>("porta");
    QTest::addColumn<QString>("recusa"); // empty: accepted
    // The %1 takes the refused value as the message quotes it, which is not always as it was
    // received.
    const QString host = QStringLiteral("O serviço de vinculação enviou um endereço de servidor "
                                        "inválido: \"%1\". A vinculação não foi salva.");
    const QString porta = QStringLiteral(
        "O serviço de vinculação enviou uma porta inválida: \"%1\". A vinculação não foi salva.");
    const QJsonValue ok(QStringLiteral("5432"));
    QTest::newRow("nome") << QJsonValue("servidor-1.restaurante.local") << ok << QString();
    // The port may come as a JSON number as well as text.
    QTest::newRow("ipv4") << QJsonValue("192.168.0.10") << QJsonValue(5432) << QString();
    QTest::newRow("ipv6") << QJsonValue("fe80::1") << QJsonValue("65535") << QString();
    QTest::newRow("porta 1") << QJsonValue("db") << QJsonValue("1") << QString();
    QTest::newRow("sem host nem porta")
        << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined) << QString();
    // A default-constructed QJsonValue is null: the key is present but holds nothing, and this is
    // accepted like a missing key.
    QTest::newRow("host e porta nulos") << QJsonValue() << QJsonValue() << QString();
    QTest::newRow("host e porta vazios") << QJsonValue("") << QJsonValue("") << QString();
    // Control characters are dropped from the quoted value: "h\n" is refused but shown as "h", and
    // the host ending in \x1b is shown as "servidor".
    for (const char *hostil :
         {"x,/tmp/s", "@h", " h", "-h", "/tmp", "h/x", "a b", "h\n", "[::1]", "servidor\x1b"}) {
        QTest::addRow("host %s", hostil)
            << QJsonValue(QString::fromUtf8(hostil)) << ok
            << host.arg(QString::fromUtf8(hostil).remove(
                   QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))));
    }
    // A DNS name has at most 253 characters, so 254 is one too many. The message quotes only the
    // first 64, which keeps it readable.
    QTest::newRow("host longo") << QJsonValue(QString(254, QLatin1Char('a'))) << ok
                                << host.arg(QString(64, QLatin1Char('a')));
    // Besides values out of range, these are texts a lenient number parser could accept, such as "
    // 5432" and "+5432": only plain digits will do.
    for (const char *hostil : {"0", "70000", "5432a", "-1", " 5432", "+5432", "123456"}) {
        QTest::addRow("porta %s", hostil)
            << QJsonValue("db") << QJsonValue(QString::fromUtf8(hostil))
            << porta.arg(QString::fromUtf8(hostil));
    }
    QTest::newRow("porta número 0")
        << QJsonValue("db") << QJsonValue(0) << porta.arg(QStringLiteral("0"));
    // Numbers pass the same range check as text, and the message writes them out in digits.
    QTest::newRow("porta número 70000")
        << QJsonValue("db") << QJsonValue(70000) << porta.arg(QStringLiteral("70000"));
}

// "Host" and "Porta" are checked where the frame is read: what libpq could read as other hosts,
// a socket folder or an option, and ports it would not use as given, refuse the pairing.
void TstApiVinculacao::enderecoDosDados() {
    QFETCH(QJsonValue, host);
    QFETCH(QJsonValue, porta);
    QFETCH(QString, recusa);
    QJsonObject map{{QStringLiteral("IdVinculacaoAplicativo"), QStringLiteral("v1")},
                    {QStringLiteral("CpfCnpj"), QStringLiteral("12345678000195")},
                    {QStringLiteral("NomeEmpresa"), QStringLiteral("R")},
                    {QStringLiteral("IdCliente"), 7},
                    {QStringLiteral("Aplicativo"), 1}};
    // An undefined value stands for a key left out of the object, which is a different case from a
    // key holding null.
    if (!host.isUndefined()) {
        map.insert(QStringLiteral("Host"), host);
    }
    if (!porta.isUndefined()) {
        map.insert(QStringLiteral("Porta"), porta);
    }
    if (recusa.isEmpty()) {
        const DadosAplicativo dados = DadosAplicativo::fromMap(map);
        // "ausente" marks an optional without a value, so the check tells a missing or null host
        // from an empty one: "" must come back as an empty text that is present.
        QCOMPARE(dados.host.value_or(QStringLiteral("ausente")),
                 host.isString() ? host.toString() : QStringLiteral("ausente"));
        return;
    }
    // Caught by hand instead of with the throwing macro, because the text of the refusal is
    // compared too.
    try {
        DadosAplicativo::fromMap(map);
        QFAIL("accepted");
    } catch (const VinculacaoRecusadaException &e) {
        QCOMPARE(e.message(), recusa);
    }
}

namespace {

// The refusals of one exchange: the failure of `vincular` (a refusal that came while it was
// connecting) and the callback's (later ones).
QStringList recusasDe(const std::exception_ptr &erro, const Recebido &recebido) {
    // Starts from a copy of the callback's refusals and puts the failure of `vincular` in front,
    // so the size of the list is the number of times the refusal was reported, by either way.
    QStringList recusas = recebido.recusas;
    if (erro) {
        try {
            // An exception_ptr shows its type only when thrown again.
            std::rethrow_exception(erro);
        } catch (const VinculacaoRecusadaException &e) {
            recusas.prepend(e.message());
        } catch (...) {
            // The prefix keeps another kind of failure from matching an expected refusal, while
            // still showing its text when the comparison fails.
            recusas.prepend(QStringLiteral("outra falha: ") + mensagem(erro));
        }
    }
    return recusas;
}

} // namespace

void TstApiVinculacao::dadosRecusadosFechamOSocket_data() {
    QTest::addColumn<bool>("aoConectar");
    QTest::newRow("logo ao conectar") << true;
    QTest::newRow("depois de um código") << false;
}

// Refused pairing data is reported once, never as pairing data, and ends the exchange as
// pairing data would: while connecting by the failure of `vincular`, later by the callback.
void TstApiVinculacao::dadosRecusadosFechamOSocket() {
    QFETCH(bool, aoConectar);
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    // Only "Host" is unacceptable. The other fields are valid, so nothing else can cause the
    // refusal.
    const QJsonObject recusada = ServicoVinculacaoTeste::vinculacao(
        QJsonObject{{QStringLiteral("IdVinculacaoAplicativo"), QStringLiteral("v1")},
                    {QStringLiteral("CpfCnpj"), QStringLiteral("12345678000195")},
                    {QStringLiteral("NomeEmpresa"), QStringLiteral("R")},
                    {QStringLiteral("IdCliente"), 7},
                    {QStringLiteral("Aplicativo"), 1},
                    {QStringLiteral("Host"), QStringLiteral("x,/tmp/s")},
                    {QStringLiteral("Porta"), QStringLiteral("5432")}});
    // Either the refused data is the first frame, or a normal code opens the exchange and the data
    // waits for the next request.
    servico.aoConectar = [&](int c) {
        if (aoConectar) {
            servico.enviar(c, recusada);
            return;
        }
        servico.enviar(
            c, ServicoVinculacaoTeste::codigo(QStringLiteral("ABC123"),
                                              QDateTime::currentDateTimeUtc().addSecs(120)));
    };
    servico.aoReceber = [&](int c, const QString &frame) {
        // The second `vincular` sends this event over the open socket to ask for another code, and
        // gets the refused data as its answer.
        if (frame.contains(QLatin1String("codigo-expirado"))) {
            servico.enviar(c, recusada);
        }
    };
    ApiVinculacao api(parametros(servico.endereco()));
    Recebido recebido;
    std::exception_ptr erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                           QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
    if (!aoConectar) {
        QCOMPARE(mensagem(erro), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
        // The code expired: a new one is asked for, and the pairing data comes instead.
        erro =
            rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                               QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
        // Sending the request succeeds; the refusal comes later, through the callback.
        QCOMPARE(mensagem(erro), QString());
    }
    QTRY_COMPARE_WITH_TIMEOUT(recusasDe(erro, recebido).size(), 1, 20000);
    QCOMPARE(recusasDe(erro, recebido).first(),
             QStringLiteral("O serviço de vinculação enviou um endereço de servidor inválido: "
                            "\"x,/tmp/s\". A vinculação não foi salva."));
    QVERIFY(recebido.dados.isEmpty());
    QVERIFY(!api.possuiWebSocket());
    // Looks at the service's end of the connection: its socket is either gone already or no longer
    // connected.
    QTRY_VERIFY_WITH_TIMEOUT(!servico.conexoes().first().socket ||
                                 servico.conexoes().first().socket->state() !=
                                     QAbstractSocket::ConnectedState,
                             20000);
    // Gives a second report time to arrive; the count must still be 1 afterwards.
    QTest::qWait(200);
    QCOMPARE(recusasDe(erro, recebido).size(), 1);
}

void TstApiVinculacao::mensagemGrandeDemaisRecusada_data() {
    QTest::addColumn<qint64>("tamanho");
    QTest::addColumn<bool>("recusada");
    // The two rows around the limit fix the boundary: a frame of exactly the limit is accepted and
    // one byte more is refused.
    QTest::newRow("no limite") << ApiVinculacao::tamanhoMaximoMensagem << false;
    QTest::newRow("um byte além") << ApiVinculacao::tamanhoMaximoMensagem + 1 << true;
    QTest::newRow("4 MiB") << qint64(4 * 1024 * 1024) << true;
}

// A frame past 64 KiB ends the exchange with a clear text; one at the limit is still read.
void TstApiVinculacao::mensagemGrandeDemaisRecusada() {
    QFETCH(qint64, tamanho);
    QFETCH(bool, recusada);
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    const QString prefixo = QStringLiteral("{\"evento\":\"eco\",\"x\":\"");
    const QString sufixo = QStringLiteral("\"}");
    // The filler makes up whatever the prefix and suffix leave, so the frame is exactly `tamanho`
    // long. Everything in it is ASCII, so characters and bytes are the same number.
    const QString grande =
        prefixo + QString(tamanho - prefixo.size() - sufixo.size(), QLatin1Char('a')) + sufixo;
    // A valid code follows the large frame. At the limit its arrival shows that reading went on;
    // beyond the limit it must never be delivered.
    servico.aoConectar = [&](int c) {
        servico.enviar(c, grande);
        servico.enviar(
            c, ServicoVinculacaoTeste::codigo(QStringLiteral("ABC123"),
                                              QDateTime::currentDateTimeUtc().addSecs(120)));
    };
    ApiVinculacao api(parametros(servico.endereco()));
    Recebido recebido;
    CapturaConsole console;
    const std::exception_ptr erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), recebido.onRecusa(),
                           QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
    if (!recusada) {
        QCOMPARE(mensagem(erro), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
        QVERIFY(recebido.recusas.isEmpty());
        QVERIFY(api.possuiWebSocket());
        // The console gets a bounded part of it.
        QVERIFY2(console.texto().size() < 4096,
                 qPrintable(QString::number(console.texto().size())));
        return;
    }
    // The refusal may end `vincular` or come through the callback, depending on when the frame
    // arrives, so both places are searched.
    QTRY_COMPARE_WITH_TIMEOUT(recusasDe(erro, recebido).size(), 1, 20000);
    QCOMPARE(recusasDe(erro, recebido).first(), ApiVinculacao::mensagemGrandeDemais);
    // The code sent right after the oversized frame must not reach the callback.
    QVERIFY(recebido.codigos.isEmpty());
    QVERIFY(!api.possuiWebSocket());
}

// Sockets, timers and child processes need an event loop but no window, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TstApiVinculacao)
#include "tst_api_vinculacao.moc"
