/*
 * Runs the hub against an HTTP server inside the test process and checks both what it sends and
 * what it hands back. Qt Test calls init before each data row: it makes a temporary data folder,
 * starts the server, points the cloud settings at it and saves a pairing record; cleanup releases
 * them in reverse. A typical test scripts the server's answer, builds a hub with novoHub, runs its
 * coroutine through CoroTest and compares the value, the error text or the recorded requests. The
 * column names and types in the data tables must match the QFETCH lines that read them.
 */
#include "support/apoio_orbe.h"

#include "hub/hub_atendimento_orbe.h"
#include "pesagem/pesagem_module.h"
#include "support/coro_test.h"

#include <QDirIterator>
#include <QtTest>

using namespace ApoioOrbe;

namespace {

// Plain ASCII, so its 32 characters are 32 bytes, the size of an AES-256 key; the IV below is
// likewise 16 bytes, one AES block. Edits must keep both lengths.
const QString kChaveAes = QStringLiteral("chave-aes-de-teste-com-32-bytes!");
const QString kIvAes = QStringLiteral("iv-aes-16-bytes!");

// The figures agree with each other: 0.7 kg at 59.9 a kilo is 41.93. enviarAtendimento repeats
// these values in the JSON body it expects, so a change here must be made there too.
AtendimentoEntity atendimentoExemplo(std::optional<QString> numero) {
    AtendimentoEntity atendimento;
    atendimento.produto =
        ProdutoEntity{QStringLiteral("Buffet por quilo"), 59.9, QStringLiteral("77"), 3};
    atendimento.qtd = 0.7;
    atendimento.precoFinal = 41.93;
    atendimento.numeroAtendimento = std::move(numero);
    atendimento.precoPesagem = 41.93;
    atendimento.precoVendaKg = 59.9;
    atendimento.peso = 0.7;
    atendimento.idVinculacao = QStringLiteral("vinc-123");
    return atendimento;
}

// Looks for log_*.txt directly under logs, without descending into subfolders. A missing folder
// gives an empty list, which is what testarConexaoResponde relies on to show that nothing was
// logged.
QStringList textosDosLogs(const QString &pasta) {
    QStringList textos;
    QDirIterator it(pasta + QStringLiteral("/logs"), {QStringLiteral("log_*.txt")}, QDir::Files);
    while (it.hasNext()) {
        QFile arquivo(it.next());
        // A file that cannot be opened adds no entry, so the list counts the logs that were read,
        // not the ones that exist.
        if (arquivo.open(QIODevice::ReadOnly)) {
            textos << QString::fromUtf8(arquivo.readAll());
        }
    }
    return textos;
}

} // namespace

class TstHubAtendimentoOrbe : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PastaDadosTemporaria> m_dir;
    std::unique_ptr<ServidorHttpTeste> m_servidor;
    // Shared with the cloud client of every hub that novoHub builds, so they all see the record
    // saved by init.
    std::shared_ptr<VinculacaoService> m_service;

    // Passes the cipher explicitly, which keeps these hubs independent of the AES settings in the
    // environment. verificarSenhaSemChaveNaoEnvia uses the other constructor for that very reason.
    std::unique_ptr<HubAtendimentoOrbe> novoHub() {
        return std::make_unique<HubAtendimentoOrbe>(std::make_shared<OrbeCloudApi>(m_service),
                                                    QuiloraEncrypterAes(kChaveAes, kIvAes));
    }

private Q_SLOTS:
    // A failed QVERIFY here returns early, and Qt Test then does not run the test body.
    void init() {
        m_dir = std::make_unique<PastaDadosTemporaria>();
        QVERIFY(m_dir->isValid());
        m_servidor = std::make_unique<ServidorHttpTeste>();
        QVERIFY(m_servidor->escutando());
        // The address holds the port, which is known only once the server listens, so this must
        // follow the start of the server.
        configurarNuvem(m_servidor->url(QStringLiteral("/api")).toString());
        // The number is saved with its mask; enviarAtendimento expects the header to carry just
        // the digits, 12345678000195.
        m_service = salvar(vinculacao(QStringLiteral("12.345.678/0001-95")));
    }
    void cleanup() {
        m_service.reset();
        m_servidor.reset();
        m_dir.reset();
    }

    void buscarProduto_data() {
        QTest::addColumn<QByteArray>("corpo");
        // An empty optional means the answer was understood but named no weighed product; it is
        // not an error.
        QTest::addColumn<std::optional<ProdutoVendidoEntity>>("esperado");
        using Opt = std::optional<ProdutoVendidoEntity>;
        QTest::newRow("completo")
            << QByteArray(R"({"produtoPesado":{"descricao":"Buffet kg","precoVenda":59.9,)"
                          R"("idProdutoVendido":"p-1","numeroCasasDecimais":2},)"
                          R"("produtoLivre":{"descricao":"Livre","precoVenda":45,)"
                          R"("idProdutoVendido":"p-2","numeroCasasDecimais":0}})")
            << Opt(ProdutoVendidoEntity{
                   ProdutoEntity{QStringLiteral("Buffet kg"), 59.9, QStringLiteral("p-1"), 2},
                   ProdutoEntity{QStringLiteral("Livre"), 45, QStringLiteral("p-2"), 0}});
        // Shows the defaults: without numeroCasasDecimais the count is 3, the numeric id 1234
        // becomes the text "1234", and a missing free product turns into an empty one priced 0
        // instead of voiding the answer.
        QTest::newRow("sem produto livre nem casas decimais, id numerico")
            << QByteArray(R"({"produtoPesado":{"descricao":"Kg","precoVenda":62.5,)"
                          R"("idProdutoVendido":1234}})")
            << Opt(ProdutoVendidoEntity{
                   ProdutoEntity{QStringLiteral("Kg"), 62.5, QStringLiteral("1234"), 3},
                   ProdutoEntity{QString(), 0.0, QString(), 3}});
        // An empty object still counts as a weighed product, filled with defaults. Compare the
        // rows below, where the member is absent or null and the result is empty.
        QTest::newRow("produto livre nulo e campos ausentes")
            << QByteArray(R"({"produtoPesado":{},"produtoLivre":null})")
            << Opt(ProdutoVendidoEntity{ProdutoEntity{QString(), 0.0, QString(), 3},
                                        ProdutoEntity{QString(), 0.0, QString(), 3}});
        QTest::newRow("sem produto pesado")
            << QByteArray(R"({"produtoLivre":{"descricao":"Livre","precoVenda":45}})") << Opt();
        QTest::newRow("objeto vazio") << QByteArray("{}") << Opt();
        // A null product is no product, never one priced 0.
        QTest::newRow("produto pesado nulo")
            << QByteArray(R"({"produtoPesado":null,"produtoLivre":{"descricao":"Livre"}})")
            << Opt();
    }
    void buscarProduto() {
        QFETCH(QByteArray, corpo);
        QFETCH(std::optional<ProdutoVendidoEntity>, esperado);
        m_servidor->definirResposta(resposta(200, corpo, "OK"));
        // The temporary hub lives until the end of this statement, long enough for the coroutine
        // to finish. The result has two layers: the outer optional is empty if the coroutine
        // failed, the inner one is the hub's own answer.
        const auto produto = CoroTest::resultado(novoHub()->buscarProduto());
        QVERIFY(produto);
        QCOMPARE(*produto, esperado);
        QCOMPARE(m_servidor->requisicoes().at(0).caminho,
                 QByteArray("/api/v1/QuiloraConfig/produto/"));
    }

    void buscarProdutoFalha() {
        m_servidor->definirResposta(resposta(500, "servidor fora", "Internal Server Error"));
        // The hub is a parameter and not a capture: parameters are copied into the coroutine
        // frame, while captures die with the temporary lambda as soon as the coroutine suspends.
        const auto erro = CoroTest::executar([](HubAtendimentoOrbe *hub) -> QCoro::Task<> {
            co_await hub->buscarProduto();
        }(novoHub().get()));
        QCOMPARE(textoDoErro(erro), QStringLiteral("servidor fora"));
    }

    void enviarAtendimento_data() {
        QTest::addColumn<std::optional<QString>>("numeroAntes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<std::optional<QString>>("numeroDepois");
        using Opt = std::optional<QString>;
        QTest::newRow("comanda digitada, numero da resposta")
            << Opt(QStringLiteral("0042")) << 200 << QByteArray(R"({"numeroAtendimento":"981"})")
            << Opt(QStringLiteral("981"));
        // A JSON number is accepted as well and becomes text, 982 to "982".
        QTest::newRow("sem comanda, numero numerico")
            << Opt() << 200 << QByteArray(R"({"numeroAtendimento":982})")
            << Opt(QStringLiteral("982"));
        // The typed 0042 is not kept when the answer brings no number: the field ends up empty.
        QTest::newRow("resposta sem o numero")
            << Opt(QStringLiteral("0042")) << 200 << QByteArray(R"({"outro":1})") << Opt();
        QTest::newRow("numero nulo") << Opt(QStringLiteral("0042")) << 200
                                     << QByteArray(R"({"numeroAtendimento":null})") << Opt();
        // A 201 counts as success, but its body is not used: 983 is ignored and the typed number
        // is cleared, as if the answer had carried none.
        QTest::newRow("201 com corpo") << Opt(QStringLiteral("0042")) << 201
                                       << QByteArray(R"({"numeroAtendimento":"983"})") << Opt();
    }
    // The hub both changes the caller's order and returns it. The expected order is a copy that
    // differs in the number alone, so the comparisons also catch a change to some other field.
    void enviarAtendimento() {
        QFETCH(std::optional<QString>, numeroAntes);
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(std::optional<QString>, numeroDepois);
        m_servidor->definirResposta(resposta(status, corpo, "OK"));
        AtendimentoEntity atendimento = atendimentoExemplo(numeroAntes);
        AtendimentoEntity esperado = atendimento;
        esperado.numeroAtendimento = numeroDepois;
        auto hub = novoHub();
        const auto devolvido = CoroTest::resultado(hub->enviarAtendimento(atendimento));
        QVERIFY(devolvido);
        QCOMPARE(atendimento.numeroAtendimento, numeroDepois);
        QCOMPARE(atendimento, esperado);
        QCOMPARE(*devolvido, esperado);

        QCOMPARE(m_servidor->requisicoes().size(), 1);
        const auto &req = m_servidor->requisicoes().at(0);
        QCOMPARE(req.metodo, QByteArray("POST"));
        QCOMPARE(req.caminho, QByteArray("/api/v1/QuiloraAtendimento/atendimento/"));
        QCOMPARE(req.header("CPFCNPJ"), QByteArray("12345678000195"));
        // The body carries the number from before the call, since the one in the answer arrives
        // later. A default QJsonValue is a JSON null, which stands for an order without a number.
        QJsonObject corpoEsperado{{QStringLiteral("idProduto"), QStringLiteral("77")},
                                  {QStringLiteral("valorProduto"), 59.9},
                                  {QStringLiteral("qtd"), 0.7},
                                  {QStringLiteral("valorVenda"), 41.93},
                                  {QStringLiteral("numeroAtendimento"),
                                   numeroAntes ? QJsonValue(*numeroAntes) : QJsonValue()},
                                  {QStringLiteral("idVinculacao"), QStringLiteral("vinc-123")}};
        QCOMPARE(json(req.corpo), corpoEsperado);
        // null is sent, not left out.
        QCOMPARE(json(req.corpo).contains(QStringLiteral("numeroAtendimento")), true);
    }

    void enviarAtendimentoFalha_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("autenticacao");
        QTest::newRow("400 com errors")
            << 400 << QByteArray(R"({"errors":{"Comanda":["Comanda 42 bloqueada"]}})")
            << QStringLiteral("Comanda 42 bloqueada") << false;
        // An empty 401 body still gives a fixed text, and the error has a type of its own that
        // callers can tell apart.
        QTest::newRow("401") << 401 << QByteArray() << QStringLiteral("Acesso negado.") << true;
    }
    void enviarAtendimentoFalha() {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, mensagem);
        QFETCH(bool, autenticacao);
        m_servidor->definirResposta(resposta(status, corpo));
        AtendimentoEntity atendimento = atendimentoExemplo(QStringLiteral("42"));
        const AtendimentoEntity antes = atendimento;
        auto hub = novoHub();
        // The order is passed by pointer and lives in this function, so it outlasts the coroutine
        // that writes to it.
        const auto erro = CoroTest::executar(
            [](HubAtendimentoOrbe *hub, AtendimentoEntity *atendimento) -> QCoro::Task<> {
                co_await hub->enviarAtendimento(*atendimento);
            }(hub.get(), &atendimento));
        QCOMPARE(textoDoErro(erro), mensagem);
        QCOMPARE(ehDoTipo<AutenticacaoException>(erro), autenticacao);
        // A failed send must leave the order as it was: the number 42 stays, unlike a successful
        // answer without a number, which clears it.
        QCOMPARE(atendimento, antes);
    }

    void verificarSenha_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        // An empty message marks the rows that must succeed, because textoDoErro gives empty text
        // when there was no error.
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("aceita") << 200 << QByteArray() << QString();
        QTest::newRow("aceita com 204") << 204 << QByteArray() << QString();
        QTest::newRow("senha errada")
            << 400 << QByteArray(R"({"errors":{"senha":["Senha inválida"]}})")
            << QStringLiteral("Senha inválida");
        QTest::newRow("acesso negado") << 401 << QByteArray() << QStringLiteral("Acesso negado.");
    }
    void verificarSenha() {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, mensagem);
        m_servidor->definirResposta(resposta(status, corpo));
        auto hub = novoHub();
        const auto erro = CoroTest::executar(hub->verificarSenha(QStringLiteral("1234")));
        QCOMPARE(textoDoErro(erro), mensagem);
        QCOMPARE(m_servidor->requisicoes().size(), 1);
        const auto &req = m_servidor->requisicoes().at(0);
        QCOMPARE(req.caminho, QByteArray("/api/v1/QuiloraConfig/senha/"));
        const QJsonObject enviado = json(req.corpo);
        QCOMPARE(enviado.keys(), QStringList{QStringLiteral("senha")});
        const QString cifrada = enviado.value(QStringLiteral("senha")).toString();
        // Key and IV are fixed, so encrypting the same password twice gives the same text and the
        // two can be compared directly.
        QCOMPARE(cifrada, QuiloraEncrypterAes(kChaveAes, kIvAes).encrypt(QStringLiteral("1234")));
        // Four characters pad to a single 16-byte AES block, and 16 bytes take 24 characters in
        // Base64.
        QCOMPARE(cifrada.size(), 24);
        QVERIFY(!req.corpo.contains("1234"));
    }

    // Without the cipher's settings nothing is sent: a password never leaves in clear text.
    void verificarSenhaSemChaveNaoEnvia() {
        // An empty variable counts as a missing setting. The settings are held in memory, so the
        // change has no effect until recarregar reads them again.
        qputenv("QUILORA_AES_CHAVE", QByteArray());
        DeploymentSettings::recarregar();
        // Built without a cipher, so the hub has to take the key from the deployment settings,
        // which were just emptied.
        HubAtendimentoOrbe hub(m_service);
        const auto erro = CoroTest::executar(hub.verificarSenha(QStringLiteral("1234")));
        QCOMPARE(textoDoErro(erro),
                 ConfiguracaoAusenteException(DeploymentSettings::Chave::AesChave).message());
        QCOMPARE(m_servidor->requisicoes().size(), 0);
        // The environment belongs to the process and outlives this test, so the variable is
        // removed and the settings are read again for the tests that follow.
        qunsetenv("QUILORA_AES_CHAVE");
        DeploymentSettings::recarregar();
    }

    void validarVinculacao_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("naoVinculado");
        QTest::newRow("existe") << 200 << QByteArray(R"({"ok":true})") << QString() << false;
        // For this call a 401 means that the pairing does not exist, so it gets its own text and
        // exception instead of the "Acesso negado." seen in the other calls.
        QTest::newRow("nao existe")
            << 401 << QByteArray() << QStringLiteral("Vinculação não realizada.") << true;
        QTest::newRow("servidor com erro")
            << 500 << QByteArray(R"({"errors":{"messages":["Indisponível"]}})")
            << QStringLiteral("Indisponível") << false;
        QTest::newRow("400") << 400 << QByteArray("Vinculação inválida")
                             << QStringLiteral("Vinculação inválida") << false;
    }
    void validarVinculacao() {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, mensagem);
        QFETCH(bool, naoVinculado);
        m_servidor->definirResposta(resposta(status, corpo));
        auto hub = novoHub();
        const auto erro = CoroTest::executar(hub->validarVinculacao(QStringLiteral("vinc-9")));
        QCOMPARE(textoDoErro(erro), mensagem);
        QCOMPARE(ehDoTipo<NaoVinculadoException>(erro), naoVinculado);
        // Holds for the 401 row too: the hub must replace the authentication error, not let it
        // through.
        QVERIFY(!ehDoTipo<AutenticacaoException>(erro));
        const auto &req = m_servidor->requisicoes().at(0);
        QCOMPARE(req.caminho, QByteArray("/api/v1/QuiloraVinculacao/Validar"));
        QCOMPARE(json(req.corpo), json(R"({"idVinculacao":"vinc-9"})"));
    }

    void testarConexaoResponde() {
        m_servidor->definirResposta(resposta(200, "{}", "OK"));
        auto hub = novoHub();
        // Host and port are given as text by the caller, so this call does not depend on the cloud
        // address that init configured.
        const auto ok = CoroTest::resultado(
            hub->testarConexao(QStringLiteral("127.0.0.1"), QString::number(m_servidor->porta())));
        QCOMPARE(ok, std::optional(true));
        QCOMPARE(m_servidor->requisicoes().at(0).metodo, QByteArray("GET"));
        QVERIFY(textosDosLogs(m_dir->path()).isEmpty());
    }

    void testarConexaoFalhaEGravaLog_data() {
        QTest::addColumn<bool>("fechada");
        QTest::addColumn<QString>("erro");
        // Covers the two ways to fail: nothing listens on the port, or a server answers with 503.
        // With an empty body, the reason phrase of the 503 becomes the cause.
        QTest::newRow("porta fechada")
            << true << QStringLiteral("Não foi possível se conectar com o servidor");
        QTest::newRow("erro do servidor") << false << QStringLiteral("Service Unavailable");
    }
    void testarConexaoFalhaEGravaLog() {
        QFETCH(bool, fechada);
        QFETCH(QString, erro);
        m_servidor->definirResposta(resposta(503, QByteArray(), "Service Unavailable"));
        const quint16 porta = fechada ? portaFechada() : m_servidor->porta();
        QVERIFY(porta != 0);
        auto hub = novoHub();
        const auto falha =
            CoroTest::executar([](HubAtendimentoOrbe *hub, quint16 porta) -> QCoro::Task<> {
                co_await hub->testarConexao(QStringLiteral("127.0.0.1"), QString::number(porta));
            }(hub.get(), porta));
        // The user sees a fixed sentence with the cause after it; the log must hold that same
        // cause, in exactly one file.
        QCOMPARE(textoDoErro(falha),
                 QStringLiteral("Falha ao realizar conexão com o servidor, verifique a "
                                "configuração e tente novamente.\nErro: ") +
                     erro);
        const QStringList logs = textosDosLogs(m_dir->path());
        QCOMPARE(logs.size(), 1);
        QVERIFY2(logs.at(0).contains(erro), qPrintable(logs.at(0)));
    }

    void disposeCompletaAoMesmoTempo() {
        auto hub = novoHub();
        auto tarefa = hub->dispose();
        // Ready before the event loop has run at all, so a caller may drop the task without
        // waiting.
        QVERIFY(tarefa.isReady());
        QVERIFY(!CoroTest::executar(std::move(tarefa)));
    }

    void novaInstanciaParaVinculacaoNaNuvem() {
        // As the weighing module registers it.
        const ModuleInstance modulo(std::make_unique<PesagemModule>());
        const auto fabrica = modulo.injector().get<FabricaHubAtendimento>();
        const auto hub = CoroTest::resultado(fabrica->newInstance());
        // The first test is for the coroutine having finished, the second for the pointer inside
        // it not being null.
        QVERIFY(hub && *hub);
        QVERIFY(dynamic_cast<HubAtendimentoOrbe *>(hub->get()) != nullptr);
        const auto outro = CoroTest::resultado(fabrica->newInstance());
        // The first hub is still alive here, so different addresses prove that the factory builds
        // a new instance on each call.
        QVERIFY(outro && outro->get() != hub->get());
        // The instance built by the factory talks to the configured cloud.
        m_servidor->definirResposta(resposta(200, R"({"produtoPesado":{"descricao":"A"}})", "OK"));
        const auto produto = CoroTest::resultado((*hub)->buscarProduto());
        QVERIFY(produto && *produto);
        QCOMPARE((*produto)->produtoPesado.descricao, QStringLiteral("A"));
    }

    // The hub may be dropped while a request runs; the request still completes.
    void hubDescartadoDuranteOEnvio() {
        // The 100 ms delay makes sure that the hub is gone before the answer arrives.
        m_servidor->definirResposta(resposta(200, R"({"numeroAtendimento":"5"})", "OK")
                                        .comAtraso(std::chrono::milliseconds(100)));
        // Must outlive the task: the number from the answer is written into this object after the
        // hub has been destroyed.
        AtendimentoEntity atendimento = atendimentoExemplo(std::nullopt);
        auto hub = novoHub();
        // QCoro tasks start running when called, so the request is already under way when the hub
        // is reset.
        auto tarefa = hub->enviarAtendimento(atendimento);
        hub.reset();
        const auto devolvido = CoroTest::resultado(std::move(tarefa));
        QVERIFY(devolvido);
        QCOMPARE(atendimento.numeroAtendimento, std::optional(QStringLiteral("5")));
    }
};

QTEST_GUILESS_MAIN(TstHubAtendimentoOrbe)
#include "tst_hub_atendimento_orbe.moc"
