#include "simulador_processo.h"

#include "apoio_telemetria.h"
#include "pairing/api_vinculacao.h"
#include "pairing/empresa_teste.h"
#include "support/ambiente_teste.h"
#include "support/coro_test.h"
#include "support/rede_teste.h"
#include "support/servico_vinculacao_teste.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString chaveTeste = QStringLiteral("Q2hhdmUrZGUvdGVzdGUrMTIzNDU2Nzg5MA==");

// What the callbacks received.
struct Recebido {
    QList<Vinculacao> codigos;
    QList<DadosAplicativo> dados;

    IApiVinculacao::OnCodigo onCodigo() {
        return [this](const Vinculacao &v) { codigos << v; };
    }
    IApiVinculacao::OnVinculacao onVinculacao() {
        return [this](const DadosAplicativo &d) { dados << d; };
    }
};

ApiVinculacao::Parametros parametros(const QString &endereco, const QString &chave = chaveTeste) {
    ApiVinculacao::Parametros p;
    p.endereco = endereco;
    p.chave = chave;
    return p;
}

QString mensagem(const std::exception_ptr &erro) {
    return erro ? mensagemDoErro(erro) : QString();
}

} // namespace

class TstApiVinculacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
    QVERIFY(simulador.iniciar());
    ApiVinculacao api(parametros(simulador.endereco()));
    Recebido recebido;

    const auto erro = rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), digitado,
                                         AplicativoVinculadoEnum::quilora));
    QCOMPARE(mensagem(erro), QString());
    QVERIFY(api.possuiWebSocket());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
    QCOMPARE(simulador.quantas(QStringLiteral("conexao /api/v1/gerar-codigo/") + digitos +
                               QStringLiteral("?aplicativo=2")),
             1);
    QCOMPARE(simulador.codigos(), QStringList{recebido.codigos.first().codigo});
    QVERIFY(recebido.codigos.first().dataExpiracao > QDateTime::currentDateTime().addSecs(200));
}

void TstApiVinculacao::chaveErradaRecusada_data() {
    QTest::addColumn<QString>("chave");
    QTest::newRow("outra chave") << QStringLiteral("Y2hhdmUtZXJyYWRhLWRvLWNsaWVudGU=");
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
    CapturaConsole console;

    const auto erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                           QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
    const QString texto = mensagem(erro);
    QVERIFY2(texto.startsWith(ApiVinculacao::prefixoErro), qPrintable(texto));
    QVERIFY(texto.contains(QLatin1String("401")));
    QVERIFY(!texto.contains(chave));
    QVERIFY(!console.texto().contains(chave));
    QVERIFY(!api.possuiWebSocket());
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
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 2, 20000);

    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 1);
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 1);
    QCOMPARE(simulador.codigos(),
             (QStringList{recebido.codigos[0].codigo, recebido.codigos[1].codigo}));
}

void TstApiVinculacao::falhasDeConexao_data() {
    QTest::addColumn<bool>("mudo");
    QTest::addColumn<QString>("texto");
    QTest::newRow("porta recusada") << false << ApiVinculacao::mensagemConexaoRecusada;
    QTest::newRow("sem aperto de mão") << true << ApiVinculacao::mensagemTempoExcedido;
}

void TstApiVinculacao::falhasDeConexao() {
    QFETCH(bool, mudo);
    QFETCH(QString, texto);
    ServidorMudo servidorMudo;
    const QString porta = mudo ? QString::number(servidorMudo.serverPort()) : portaFechadaTeste();
    auto p = parametros(QStringLiteral("ws://127.0.0.1:") + porta + QStringLiteral("/api/v1"));
    p.limiteConexao = 800ms;
    ApiVinculacao api(p);
    Recebido recebido;
    QElapsedTimer relogio;
    relogio.start();

    const auto erro =
        rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                           QStringLiteral("12345678000195"), AplicativoVinculadoEnum::quilora));
    QCOMPARE(mensagem(erro), texto);
    QVERIFY(!api.possuiWebSocket());
    if (mudo) {
        QVERIFY(relogio.elapsed() >= 700);
    }
}

void TstApiVinculacao::pingPeriodico() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    auto p = parametros(simulador.endereco());
    p.intervaloPing = 150ms;
    ApiVinculacao api(p);
    Recebido recebido;
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_VERIFY_WITH_TIMEOUT(simulador.quantas(QStringLiteral("ping")) >= 3, 20000);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 1);
}

void TstApiVinculacao::vinculacaoFechaOSocket() {
    SimuladorProcesso simulador(chaveTeste);
    QVERIFY(simulador.iniciar());
    auto p = parametros(simulador.endereco());
    p.intervaloPing = 100ms;
    ApiVinculacao api(p);
    Recebido recebido;
    QSignalSpy fechado(&api, &ApiVinculacao::webSocketFechado);
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);

    simulador.comando(QStringLiteral("orbe true"));
    QTRY_COMPARE_WITH_TIMEOUT(recebido.dados.size(), 1, 20000);
    QCOMPARE(fechado.size(), 1);
    QVERIFY(!api.possuiWebSocket());
    QTRY_COMPARE_WITH_TIMEOUT(simulador.quantas(QStringLiteral("desconexao")), 1, 20000);
    const int pings = simulador.quantas(QStringLiteral("ping"));
    QTest::qWait(400);
    QCOMPARE(simulador.quantas(QStringLiteral("ping")), pings);
    QCOMPARE(recebido.dados.size(), 1);
    QCOMPARE(recebido.dados.first().aplicativo.value(), int(AplicativoEnum::orbe));
    QCOMPARE(recebido.dados.first().cpfCnpj, QStringLiteral("12345678000195"));

    // The next request is a new connection.
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 2, 20000);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 2);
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
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);

    simulador.comando(QStringLiteral("fechar"));
    QTRY_VERIFY_WITH_TIMEOUT(!api.possuiWebSocket(), 20000);
    QCOMPARE(mensagem(rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(),
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 2, 20000);
    QCOMPARE(simulador.comecam(QStringLiteral("conexao ")), 2);
    QCOMPARE(simulador.quantas(QStringLiteral("codigo-expirado")), 0);
}

void TstApiVinculacao::frameInvalidoIgnoradoEChaveNuncaEscrita() {
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    const QDateTime expiracao = QDateTime::currentDateTimeUtc().addSecs(120);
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
                                         QStringLiteral("12345678000195"),
                                         AplicativoVinculadoEnum::quilora))),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(recebido.codigos.size(), 1, 20000);
    QCOMPARE(recebido.codigos.first().codigo, QStringLiteral("ABC123"));
    QCOMPARE(recebido.codigos.first().dataExpiracao, expiracao);
    QVERIFY(recebido.dados.isEmpty());
    QVERIFY(api.possuiWebSocket());
    const QString escrito = console.texto();
    QVERIFY2(escrito.contains(QStringLiteral("Frame de vinculação ignorado")), qPrintable(escrito));
    QVERIFY2(escrito.contains(QStringLiteral("isto não é JSON")), qPrintable(escrito));
    QVERIFY2(escrito.contains(QLatin1String("\"eco\"")), qPrintable(escrito));
    QVERIFY2(!escrito.contains(chaveTeste), qPrintable(escrito));
    QCOMPARE(servico.conexoes().size(), 1);
    QCOMPARE(servico.conexoes().first().chave, chaveTeste.toUtf8());
}

void TstApiVinculacao::empresaTeste_data() {
    QTest::addColumn<QByteArray>("configurado");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<bool>("lojaTeste");
    QTest::newRow("padrão") << QByteArray() << "11.222.333/0001-81" << true;
    QTest::newRow("padrão sem máscara") << QByteArray() << "11222333000181" << true;
    QTest::newRow("configurado") << QByteArray("98.765.432/0001-98") << "98765432000198" << true;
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
    ambiente.remover("QUILORA_NOME_EMPRESA_TESTE");
    ambiente.remover("QUILORA_ID_CLIENTE_EMPRESA_TESTE");
    ApiVinculacao api(parametros(QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()));
    Recebido recebido;

    const auto erro = rodar(api.vincular(recebido.onCodigo(), recebido.onVinculacao(), digitado,
                                         AplicativoVinculadoEnum::quilora));
    if (!lojaTeste) {
        QCOMPARE(mensagem(erro), ApiVinculacao::mensagemConexaoRecusada);
        return;
    }
    QCOMPARE(mensagem(erro), QString());
    QCOMPARE(recebido.codigos.size(), 1);
    QCOMPARE(recebido.codigos.first().codigo, QString());
    const qint64 restante =
        QDateTime::currentDateTime().secsTo(recebido.codigos.first().dataExpiracao);
    QVERIFY2(restante >= 290 && restante <= 300, qPrintable(QString::number(restante)));
    QCOMPARE(recebido.dados.size(), 1);
    const DadosAplicativo &dados = recebido.dados.first();
    QCOMPARE(dados.aplicativo.value(), int(AplicativoEnum::lojaTeste));
    QCOMPARE(dados.cpfCnpj,
             QString::fromLatin1(configurado.isEmpty() ? QByteArray("11222333000181") : configurado)
                 .remove(QRegularExpression(QStringLiteral("\\D"))));
    QCOMPARE(dados.nomeEmpresa, QString::fromUtf8(EmpresaTeste::nomeEmpresaPadrao));
    bool ok = false;
    const int id = dados.idVinculacaoAplicativo.toInt(&ok);
    QVERIFY(ok && id >= 0 && id <= 998);
    QVERIFY(!dados.host && !dados.porta && !dados.detalhes);
    QVERIFY(!api.possuiWebSocket());
}

void TstApiVinculacao::dadosAplicativoFromMap_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("aplicativo"); // 0: the conversion fails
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
    QTest::newRow("quarto código")
        << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":4})") << 4;
    QTest::newRow("código fora da tabela")
        << QByteArray("{" + base + R"("IdCliente":7,"Aplicativo":5})") << 0;
    QTest::newRow("sem IdCliente") << QByteArray("{" + base + R"("Aplicativo":1})") << 0;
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
        QVERIFY_THROWS_EXCEPTION(ConversaoVinculacaoException, Vinculacao::fromMap(map));
        return;
    }
    const Vinculacao vinculacao = Vinculacao::fromMap(map);
    QCOMPARE(vinculacao.codigo, QStringLiteral("A1"));
    QCOMPARE(vinculacao.dataExpiracao.toUTC(),
             QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

QTEST_GUILESS_MAIN(TstApiVinculacao)
#include "tst_api_vinculacao.moc"
