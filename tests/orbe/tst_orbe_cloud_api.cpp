#include "support/apoio_orbe.h"

#include "backends/orbe_cloud_api.h"
#include "estado/respostas_servidor.h"
#include "hub/hub_atendimento.h"
#include "support/coro_test.h"
#include "utils/erro_sistema.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace ApoioOrbe;
using namespace std::chrono_literals;

namespace {

// Goes into the texts that ErroSistema::rede builds for comparison, so it must match the wording
// the client uses for its peer.
const QString nuvem = QStringLiteral("o servidor da nuvem");

const QString kCaminhoValidar = QStringLiteral("/QuiloraVinculacao/Validar");

// Two requests of one instance at once; the instance is dropped while both are in flight.
QCoro::Task<> duasRequisicoesSemInstancia(std::unique_ptr<OrbeCloudApi> api,
                                          QList<std::optional<QJsonObject>> *resultados) {
    // Both tasks are created before either is awaited. QCoro starts a task when it is called, so
    // the two requests overlap instead of running one after the other.
    auto primeira = api->post(json(R"({"n":1})"), QStringLiteral("/a"));
    auto segunda = api->post(json(R"({"n":2})"), QStringLiteral("/b"));
    api.reset();
    // Awaiting in a fixed order keeps the first request's result at index 0, whichever answer
    // comes in first.
    resultados->append(co_await std::move(primeira));
    resultados->append(co_await std::move(segunda));
}

// A server that answers any request with a 200 whose body it streams a piece at a time, every
// 20 ms: with `anunciado` a Content-Length of that size, otherwise no length (the body ends
// with the connection). It records how much of the body it could send.
class ServidorCorpoSemFim : public QObject {
public:
    explicit ServidorCorpoSemFim(qint64 anunciado)
        : m_anunciado(anunciado) {
        // The connections go to lambdas, with no signals or slots declared in this class, so it
        // needs no Q_OBJECT.
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_servidor.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A request may arrive in several pieces, so they are gathered until the blank
                // line that ends the headers shows up.
                m_pedido += socket->readAll();
                // The flag makes the server answer once, even if more data arrives after the
                // headers.
                if (m_respondendo || !m_pedido.contains("\r\n\r\n")) {
                    return;
                }
                m_respondendo = true;
                // Without a Content-Length, HTTP/1.1 lets the body run until the connection
                // closes, so the client cannot know the size beforehand and has to count what it
                // receives.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
                              (m_anunciado > 0
                                   ? "Content-Length: " + QByteArray::number(m_anunciado) + "\r\n"
                                   : QByteArray("Connection: close\r\n")) +
                              "\r\n");
                // At 128 KiB per 20 ms, the body passes 1 MiB on the ninth piece, after roughly
                // 180 ms.
                m_pedaco.start(20);
                m_socket = socket;
            });
        });
        connect(&m_pedaco, &QTimer::timeout, this, [this] {
            // Stops once the client has hung up. The 64 MiB cap ends the stream after 512 pieces,
            // about 10 s, so that a client that never cuts it off cannot fill the memory.
            if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState ||
                enviado >= 64LL * 1024 * 1024) {
                m_pedaco.stop();
                return;
            }
            m_socket->write(QByteArray(128 * 1024, ' '));
            // Counts the bytes handed to the socket, which buffers them; the client may have
            // received fewer.
            enviado += 128 * 1024;
        });
    }
    // Port 0 lets the system pick a free port, so url() is of use only after this has succeeded.
    bool ouvir() { return m_servidor.listen(QHostAddress::LocalHost, 0); }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/api").arg(m_servidor.serverPort());
    }

    qint64 enviado = 0;

private:
    QTcpServer m_servidor;
    // Becomes null by itself if the socket is deleted, which the timer checks before writing.
    QPointer<QTcpSocket> m_socket;
    QTimer m_pedaco;
    QByteArray m_pedido;
    bool m_respondendo = false;
    // Zero or less means that no length is announced.
    const qint64 m_anunciado;
};

} // namespace

// The client configured for the cloud address (this executable never names a local server).
class TstOrbeCloudApi : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PastaDadosTemporaria> m_dir;
    std::unique_ptr<ServidorHttpTeste> m_servidor;

    QString urlNuvem() const { return m_servidor->url(QStringLiteral("/api")).toString(); }

    // The record is saved before the client is built because the client reads it in its
    // constructor; registroApagadoDepoisDaConstrucao depends on the same fact.
    std::unique_ptr<OrbeCloudApi> apiCom(const VinculacaoEntity &registro) {
        return std::make_unique<OrbeCloudApi>(salvar(registro));
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<PastaDadosTemporaria>();
        QVERIFY(m_dir->isValid());
        m_servidor = std::make_unique<ServidorHttpTeste>();
        QVERIFY(m_servidor->escutando());
        // Has to come after the server listens, as the address includes its port, and before a
        // test builds its client.
        configurarNuvem(urlNuvem());
    }
    void cleanup() {
        m_servidor.reset();
        m_dir.reset();
    }
    // The local server address is static and so shared by all clients in the process. Checking it
    // after the last test shows that none of them left one behind.
    void cleanupTestCase() { QVERIFY(!OrbeCloudApi::baseUrlServidorLocal()); }

    void getEnviaCaminhoECabecalhos_data() {
        QTest::addColumn<QString>("cpfCnpj");
        QTest::addColumn<QByteArray>("digitos");
        // The mask is removed for both lengths, 11 digits for a CPF and 14 for a CNPJ, and a
        // number without a mask passes unchanged.
        QTest::newRow("cpf com mascara")
            << QStringLiteral("123.456.789-09") << QByteArray("12345678909");
        QTest::newRow("cnpj com mascara")
            << QStringLiteral("12.345.678/0001-95") << QByteArray("12345678000195");
        QTest::newRow("so digitos")
            << QStringLiteral("12345678000195") << QByteArray("12345678000195");
    }
    void getEnviaCaminhoECabecalhos() {
        QFETCH(QString, cpfCnpj);
        QFETCH(QByteArray, digitos);
        const QByteArray corpo =
            R"({"produtoPesado":{"descricao":"Buffet","precoVenda":59.9},"produtoLivre":null})";
        m_servidor->definirResposta(resposta(200, corpo, "OK"));
        auto api = apiCom(vinculacao(cpfCnpj));
        // The client adds the version segment to the configured address, so the setting itself
        // must end before /v1.
        QCOMPARE(api->baseUrl(), urlNuvem() + QStringLiteral("/v1"));
        // get takes no path: it goes to the product address that is checked below.
        const auto objeto = CoroTest::resultado(api->get());
        QVERIFY(objeto);
        QCOMPARE(*objeto, json(corpo));
        QCOMPARE(m_servidor->requisicoes().size(), 1);
        const auto &req = m_servidor->requisicoes().at(0);
        QCOMPARE(req.metodo, QByteArray("GET"));
        QCOMPARE(req.caminho, QByteArray("/api/v1/QuiloraConfig/produto/"));
        QCOMPARE(req.header("Chave"), kChaveApi.toUtf8());
        QCOMPARE(req.header("CPFCNPJ"), digitos);
    }

    void postSucesso_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        // False still means success, just without an object. A result comes from a 200 whose body
        // is a JSON object, even an empty one; a 201, a list, plain text or an empty body give no
        // result and no error.
        QTest::addColumn<bool>("temResultado");
        QTest::newRow("200 com objeto")
            << 200 << QByteArray(R"({"numeroAtendimento":"12"})") << true;
        QTest::newRow("200 com objeto vazio") << 200 << QByteArray("{}") << true;
        QTest::newRow("201 com objeto")
            << 201 << QByteArray(R"({"numeroAtendimento":"12"})") << false;
        QTest::newRow("204 sem corpo") << 204 << QByteArray() << false;
        QTest::newRow("200 com lista") << 200 << QByteArray("[1,2]") << false;
        QTest::newRow("200 sem corpo") << 200 << QByteArray() << false;
        QTest::newRow("200 com texto") << 200 << QByteArray("ok") << false;
    }
    void postSucesso() {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(bool, temResultado);
        m_servidor->definirResposta(resposta(status, corpo, "OK"));
        auto api = apiCom(vinculacao(QStringLiteral("123.456.789-09")));
        // The null member is there to prove that it is sent as null and not dropped on the way.
        const QJsonObject enviado = json(R"({"idVinculacao":"v-1","qtd":0.35,"nada":null})");
        const auto resultado = CoroTest::resultado(api->post(enviado, kCaminhoValidar));
        // The outer optional tells whether the coroutine finished without an error, the inner one
        // whether the answer held an object; hence the double dereference further down.
        QVERIFY2(resultado, "post should not fail");
        QCOMPARE(resultado->has_value(), temResultado);
        if (temResultado) {
            QCOMPARE(**resultado, json(corpo));
        }
        QCOMPARE(m_servidor->requisicoes().size(), 1);
        const auto &req = m_servidor->requisicoes().at(0);
        QCOMPARE(req.metodo, QByteArray("POST"));
        QCOMPARE(req.caminho, QByteArray("/api/v1/QuiloraVinculacao/Validar"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(req.header("Chave"), kChaveApi.toUtf8());
        QCOMPARE(req.header("CPFCNPJ"), QByteArray("12345678909"));
        QCOMPARE(json(req.corpo), enviado);
    }

    void postFalha_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("corpo");
        // A %1 in the text stands for the URL of the request, which postFalha fills in.
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("autenticacao");
        // The body of a 401 is ignored: "chave" does not show up in the message, and the row
        // without a body gives the same text.
        QTest::newRow("401") << 401 << QByteArray("Unauthorized")
                             << QByteArray(R"({"errors":{"messages":["chave"]}})")
                             << QStringLiteral("Acesso negado.") << true;
        QTest::newRow("401 sem corpo") << 401 << QByteArray("Unauthorized") << QByteArray()
                                       << QStringLiteral("Acesso negado.") << true;
        // The lines follow the server's order, which is not the alphabetical one.
        QTest::newRow("400 com errors de dois membros")
            << 400 << QByteArray("Bad Request")
            << QByteArray(R"({"errors":{"Valor":["Valor inválido","Valor negativo"],)"
                          R"("Comanda":["Comanda fechada"]},"title":"x"})")
            << QStringLiteral("Valor inválido, Valor negativo\nComanda fechada") << false;
        // Just the top-level errors member counts, so "nao" inside extra is skipped. The key b"x
        // holds an escaped quote and a has a plain string instead of a list; both must be read, in
        // the order b then a.
        QTest::newRow("400 com errors depois de outro objeto")
            << 400 << QByteArray("Bad Request")
            << QByteArray("{\"extra\":{\"errors\":{\"z\":[\"nao\"]}},\"errors\":{\"b\\\"x\":["
                          "\"um\"],\"a\":\"dois\"}}")
            << QStringLiteral("um\ndois") << false;
        // With a 400, messages is a member like the others, and its items are joined with a comma.
        // The 500 row further down puts the same kind of list on separate lines.
        QTest::newRow("400 com errors messages")
            << 400 << QByteArray("Bad Request")
            << QByteArray(R"({"errors":{"messages":["Senha incorreta","Tente de novo"]}})")
            << QStringLiteral("Senha incorreta, Tente de novo") << false;
        QTest::newRow("400 com texto")
            << 400 << QByteArray("Bad Request") << QByteArray("Comanda em uso")
            << QStringLiteral("Comanda em uso") << false;
        // When errors gives no text, because it is empty here or a list in the next row, the whole
        // body is shown as it came.
        QTest::newRow("400 com errors vazio")
            << 400 << QByteArray("Bad Request") << QByteArray(R"({"errors":{}})")
            << QStringLiteral(R"({"errors":{}})") << false;
        QTest::newRow("400 com errors lista")
            << 400 << QByteArray("Bad Request") << QByteArray(R"({"errors":["a"]})")
            << QStringLiteral(R"({"errors":["a"]})") << false;
        // With no body to show, a 400 falls back to a fixed sentence and not to Qt's text, as the
        // other statuses do.
        QTest::newRow("400 sem corpo") << 400 << QByteArray("Bad Request") << QByteArray()
                                       << QStringLiteral("Erro ao enviar os dados.") << false;
        QTest::newRow("500 com messages")
            << 500 << QByteArray("Internal Server Error")
            << QByteArray(R"({"errors":{"messages":["Falha no banco","Tente mais tarde"]}})")
            << QStringLiteral("Falha no banco\nTente mais tarde") << false;
        QTest::newRow("404 com messages")
            << 404 << QByteArray("Not Found") << QByteArray(R"({"errors":{"messages":["Rota"]}})")
            << QStringLiteral("Rota") << false;
        // An empty list counts as no message, so the text is Qt's own, with the URL and the reason
        // phrase.
        QTest::newRow("500 com messages vazia")
            << 500 << QByteArray("Internal Server Error")
            << QByteArray(R"({"errors":{"messages":[]}})")
            << QStringLiteral("Error transferring %1 - server replied: Internal Server Error")
            << false;
        QTest::newRow("500 sem corpo")
            << 500 << QByteArray("Internal Server Error") << QByteArray()
            << QStringLiteral("Error transferring %1 - server replied: Internal Server Error")
            << false;
        // Outside 400, a body that is plain text is not shown: "proibido" is lost and Qt's text is
        // used.
        QTest::newRow("403 com texto")
            << 403 << QByteArray("Forbidden") << QByteArray("proibido")
            << QStringLiteral("Error transferring %1 - server replied: Forbidden") << false;
        // The text is cut at 2048 characters and marked, so 3000 become 2048 plus " [...]".
        QTest::newRow("400 com texto de 3000 bytes")
            << 400 << QByteArray("Bad Request") << QByteArray(3000, 'y')
            << QString(2048, QLatin1Char('y')) + QStringLiteral(" [...]") << false;
        // Beyond 1 MiB the body is not cut but refused, and the message is about the limit instead
        // of the content.
        QTest::newRow("400 com 2 MiB")
            << 400 << QByteArray("Bad Request") << QByteArray(2 * 1024 * 1024, 'y')
            << QStringLiteral("A resposta do servidor passou do limite de 1 MiB.") << false;
    }
    void postFalha() {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, mensagem);
        QFETCH(bool, autenticacao);
        m_servidor->definirResposta(resposta(status, corpo, reason));
        auto api = apiCom(vinculacao(QStringLiteral("123.456.789-09")));
        // The client comes in as a parameter, because a capture would be destroyed with the
        // temporary lambda while the coroutine still needs it.
        const auto erro = CoroTest::executar([](OrbeCloudApi *api) -> QCoro::Task<> {
            co_await api->post(QJsonObject(), QStringLiteral("/QuiloraConfig/senha/"));
        }(api.get()));
        QVERIFY(erro);
        QCOMPARE(ehDoTipo<AutenticacaoException>(erro), autenticacao);
        // The two types must exclude each other: a handler for OrbeCloudException does not see a
        // 401 from post.
        QCOMPARE(ehDoTipo<OrbeCloudException>(erro), !autenticacao);
        const QString url = urlNuvem() + QStringLiteral("/v1/QuiloraConfig/senha/");
        QCOMPARE(textoDoErro(erro),
                 mensagem.contains(QStringLiteral("%1")) ? mensagem.arg(url) : mensagem);
        // A single request shows that the client does not send again by itself after a failure.
        QCOMPARE(m_servidor->requisicoes().size(), 1);
    }

    void getFalha_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("500 com corpo") << 500 << QByteArray("Internal Server Error")
                                       << QByteArray(R"({"errors":{"messages":["x"]}})")
                                       << QStringLiteral(R"({"errors":{"messages":["x"]}})");
        QTest::newRow("401 com texto")
            << 401 << QByteArray("Unauthorized") << QByteArray("chave recusada")
            << QStringLiteral("chave recusada");
        QTest::newRow("404 sem corpo")
            << 404 << QByteArray("Not Found") << QByteArray()
            << QStringLiteral("Error transferring %1 - server replied: Not Found");
        QTest::newRow("200 com lista") << 200 << QByteArray("OK") << QByteArray("[]")
                                       << QStringLiteral("Erro ao buscar dados.");
        QTest::newRow("200 sem corpo")
            << 200 << QByteArray("OK") << QByteArray() << QStringLiteral("Erro ao buscar dados.");
        // The error log gets the text at every retry: a large body is cut.
        const QByteArray longo = QByteArray(3000, 'x');
        QTest::newRow("500 com corpo de 3000 bytes")
            << 500 << QByteArray("Internal Server Error") << longo
            << QString::fromLatin1(longo.left(2048)) + QStringLiteral(" [...]");
        // An answer past 1 MiB is not taken, whatever its status.
        const QByteArray enorme =
            "{\"produtoPesado\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
        QTest::newRow("200 com 2 MiB") << 200 << QByteArray("OK") << enorme
                                       << QStringLiteral("A resposta do servidor passou do limite "
                                                         "de 1 MiB.");
        QTest::newRow("500 com 2 MiB") << 500 << QByteArray("Internal Server Error") << enorme
                                       << QStringLiteral("A resposta do servidor passou do limite "
                                                         "de 1 MiB.");
    }
    void getFalha() {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, mensagem);
        m_servidor->definirResposta(resposta(status, corpo, reason));
        auto api = apiCom(vinculacao(QStringLiteral("1")));
        QSignalSpy houve(&RespostasServidor::instancia(), &RespostasServidor::houveResposta);
        QSignalSpy faltou(&RespostasServidor::instancia(), &RespostasServidor::faltouResposta);
        const auto erro = CoroTest::executar(
            [](OrbeCloudApi *api) -> QCoro::Task<> { co_await api->get(); }(api.get()));
        QVERIFY(ehDoTipo<OrbeCloudException>(erro));
        const QString url = urlNuvem() + QStringLiteral("/v1/QuiloraConfig/produto/");
        QCOMPARE(textoDoErro(erro),
                 mensagem.contains(QStringLiteral("%1")) ? mensagem.arg(url) : mensagem);
        // Any status is the server's answer for the station's status; an answer not taken (past
        // the size limit) says nothing either way.
        QCOMPARE(houve.size(), corpo.size() > 1024 * 1024 ? 0 : 1);
        QCOMPARE(faltou.size(), 0);
    }

    void corpoSemFimInterrompido_data() {
        QTest::addColumn<qint64>("anunciado");
        // The announced size alone should end the request, before much of the body has come.
        QTest::newRow("anuncia 100 MiB") << qint64(100 * 1024 * 1024);
        QTest::newRow("sem tamanho anunciado") << qint64(0);
    }

    // A body that says it is too large is not waited for; one that only grows is cut off once it
    // passes 1 MiB, long before the time limit.
    void corpoSemFimInterrompido() {
        QFETCH(qint64, anunciado);
        ServidorCorpoSemFim servidor(anunciado);
        QVERIFY(servidor.ouvir());
        // Replaces the address set by init, and must come before the client is built.
        configurarNuvem(servidor.url());
        // The time limit is set to 20 s, well above the 15 s allowed below, so a request that
        // ended by time-out could not pass for one stopped by size.
        OrbeCloudApi api(salvar(vinculacao(QStringLiteral("1"))), OrbeCloudApi::Limites{20s});
        QElapsedTimer relogio;
        relogio.start();
        const auto erro = CoroTest::executar(
            [](OrbeCloudApi *api) -> QCoro::Task<> { co_await api->get(); }(&api));
        QVERIFY(ehDoTipo<OrbeCloudException>(erro));
        QCOMPARE(textoDoErro(erro),
                 QStringLiteral("A resposta do servidor passou do limite de 1 MiB."));
        QVERIFY2(relogio.elapsed() < 15000, qPrintable(QString::number(relogio.elapsed())));
        // With an announced size at most 1 MiB, or 8 pieces, may have been written. Without one
        // the server gets up to 4 MiB, as it keeps writing while the client counts its way past
        // the limit.
        QVERIFY2(servidor.enviado <= (anunciado > 0 ? 1 : 4) * 1024 * 1024,
                 qPrintable(QString::number(servidor.enviado)));
    }

    // A refused connection is told in the station's words; Qt's own text goes to the log.
    void portaFechadaDaONomeDoErroDeSocket() {
        const quint16 porta = portaFechada();
        QVERIFY(porta != 0);
        QStringList detalhes;
        ErroSistema::definirRegistro(
            [&detalhes](const QString &, const QString &detalhe) { detalhes << detalhe; });
        const auto restaurar = qScopeGuard([] { ErroSistema::definirRegistro({}); });
        configurarNuvem(QStringLiteral("http://127.0.0.1:%1/api").arg(porta));
        auto api = apiCom(vinculacao(QStringLiteral("1")));
        QSignalSpy houve(&RespostasServidor::instancia(), &RespostasServidor::houveResposta);
        QSignalSpy faltou(&RespostasServidor::instancia(), &RespostasServidor::faltouResposta);
        const auto erroPost = CoroTest::executar([](OrbeCloudApi *api) -> QCoro::Task<> {
            co_await api->post(QJsonObject(), QStringLiteral("/QuiloraConfig/senha/"));
        }(api.get()));
        QVERIFY(ehDoTipo<OrbeCloudException>(erroPost));
        const QString recusada = ErroSistema::rede(QNetworkReply::ConnectionRefusedError, nuvem);
        QCOMPARE(textoDoErro(erroPost), recusada);
        const auto erroGet = CoroTest::executar(
            [](OrbeCloudApi *api) -> QCoro::Task<> { co_await api->get(); }(api.get()));
        QVERIFY(ehDoTipo<OrbeCloudException>(erroGet));
        QCOMPARE(textoDoErro(erroGet), recusada);
        QCOMPARE(detalhes.size(), 2);
        for (const QString &detalhe : std::as_const(detalhes)) {
            QVERIFY2(detalhe.contains(QStringLiteral("Connection refused")), qPrintable(detalhe));
        }
        // No answer, for the station's status, with the screen's text.
        QCOMPARE(houve.size(), 0);
        QCOMPARE(faltou.size(), 2);
        QCOMPARE(faltou.at(1).first().toString(), recusada);
    }

    void conexaoCaidaSemResposta() {
        // The server drops the connection after the request without sending a byte, which Qt
        // reports as the remote host having closed it.
        m_servidor->definirResposta(ServidorHttpTeste::Resposta().semResponder());
        auto api = apiCom(vinculacao(QStringLiteral("1")));
        const auto erro = CoroTest::executar([](OrbeCloudApi *api) -> QCoro::Task<> {
            co_await api->post(QJsonObject(), QStringLiteral("/QuiloraConfig/senha/"));
        }(api.get()));
        QVERIFY(ehDoTipo<OrbeCloudException>(erro));
        QCOMPARE(textoDoErro(erro), ErroSistema::rede(QNetworkReply::RemoteHostClosedError, nuvem));
    }

    // A server that takes the request and does not answer within the limit: the request ends at
    // the limit with the text of a socket time-out, like any other socket failure.
    void semRespostaNoLimite_data() {
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("atrasoMs");
        // -1: never answers.
        QTest::newRow("get sem resposta") << false << -1;
        QTest::newRow("post sem resposta") << true << -1;
        // The answer does come, but at 1500 ms, long after the 400 ms limit set below, and must
        // not be taken as a success.
        QTest::newRow("post respondido depois do limite") << true << 1500;
    }
    void semRespostaNoLimite() {
        QFETCH(bool, post);
        QFETCH(int, atrasoMs);
        QVERIFY(LimitesTempo::requisicaoHttp <= 30s);
        // The test itself uses a short limit, so these two checks cover the default: it is the
        // shared constant, and that is no more than 30 s.
        QCOMPARE(OrbeCloudApi::Limites{}.requisicao, LimitesTempo::requisicaoHttp);
        ServidorHttpTeste::Resposta lenta = resposta(200, R"({"produtoPesado":{}})", "OK");
        m_servidor->definirResposta(atrasoMs < 0
                                        ? lenta.emSilencio()
                                        : lenta.comAtraso(std::chrono::milliseconds(atrasoMs)));
        OrbeCloudApi api(salvar(vinculacao(QStringLiteral("1"))), OrbeCloudApi::Limites{400ms});
        QElapsedTimer relogio;
        relogio.start();
        const auto erro = CoroTest::executar(
            [](OrbeCloudApi *api, bool post) -> QCoro::Task<> {
                if (post) {
                    co_await api->post(QJsonObject(), kCaminhoValidar);
                } else {
                    co_await api->get();
                }
            }(&api, post),
            10s);
        const qint64 decorrido = relogio.elapsed();
        QVERIFY(ehDoTipo<OrbeCloudException>(erro));
        QCOMPARE(textoDoErro(erro), ErroSistema::rede(QNetworkReply::TimeoutError, nuvem));
        // The lower bound shows that the client really waited, with 20 ms of slack for a timer
        // that fires early. The upper bound lies below 1500 ms, so the request was ended by the
        // limit and not by the late answer.
        QVERIFY2(decorrido >= 380 && decorrido < 1400, qPrintable(QString::number(decorrido)));
        QCOMPARE(m_servidor->requisicoes().size(), 1);
    }

    // Without a pairing record (or a deployment setting) every request fails at once with the
    // configuration's error, and nothing is sent.
    void inicializacaoFalha_data() {
        QTest::addColumn<bool>("comRegistro");
        // Names the environment variable to blank for the row; when empty, the settings stay as
        // init left them.
        QTest::addColumn<QByteArray>("variavelVazia");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("sem vinculacao")
            << false << QByteArray() << QStringLiteral("Vinculação não configurada");
        QTest::newRow("sem chave da api")
            << true << QByteArray("QUILORA_ORBE_CLOUD_CHAVE")
            << ConfiguracaoAusenteException(DeploymentSettings::Chave::OrbeCloudChave).message();
        QTest::newRow("sem endereco da nuvem")
            << true << QByteArray("QUILORA_ORBE_CLOUD_URL")
            << ConfiguracaoAusenteException(DeploymentSettings::Chave::OrbeCloudUrl).message();
    }
    void inicializacaoFalha() {
        QFETCH(bool, comRegistro);
        QFETCH(QByteArray, variavelVazia);
        QFETCH(QString, mensagem);
        // init made a new data folder for this row, so the service starts without a record unless
        // one is saved here.
        auto service = std::make_shared<VinculacaoService>();
        if (comRegistro) {
            auto registro = vinculacao(QStringLiteral("1"));
            service->saveOrUpdate(registro);
        }
        if (!variavelVazia.isEmpty()) {
            qputenv(variavelVazia.constData(), QByteArray());
            // Settings are kept in memory, so the blanked variable is not noticed until they are
            // read again.
            DeploymentSettings::recarregar();
        }
        m_servidor->definirResposta(resposta(200, "{}", "OK"));
        // Building the client succeeds even when the configuration is incomplete; the error is
        // raised later, by the requests.
        OrbeCloudApi api(service);
        // The second round proves that the error persists and is not used up by the first request
        // that reports it.
        for (int i = 0; i < 2; ++i) {
            const auto erroGet = CoroTest::executar(
                [](OrbeCloudApi *api) -> QCoro::Task<> { co_await api->get(); }(&api), 5s);
            QCOMPARE(textoDoErro(erroGet), mensagem);
            const auto erroPost = CoroTest::executar(
                [](OrbeCloudApi *api) -> QCoro::Task<> {
                    co_await api->post(QJsonObject(), QStringLiteral("/QuiloraConfig/senha/"));
                }(&api),
                5s);
            QCOMPARE(textoDoErro(erroPost), mensagem);
        }
        QCOMPARE(m_servidor->requisicoes().size(), 0);
    }

    void registroApagadoDepoisDaConstrucao() {
        auto registro = vinculacao(QStringLiteral("98.765.432/0001-10"));
        auto service = salvar(registro);
        OrbeCloudApi configurada(service);
        apagarVinculacao(*service);
        QVERIFY(!service->getFirst());
        // Built from the same service but after the deletion, so this client finds no record,
        // while the one above keeps what it read.
        OrbeCloudApi semRegistro(service);

        m_servidor->definirResposta(resposta(200, R"({"ok":true})", "OK"));
        const auto resultado =
            CoroTest::resultado(configurada.post(QJsonObject(), kCaminhoValidar));
        QVERIFY(resultado && resultado->has_value());
        // The digits belong to the deleted record 98.765.432/0001-10, so the client works from its
        // own copy and does not ask the service again.
        QCOMPARE(m_servidor->requisicoes().at(0).header("CPFCNPJ"), QByteArray("98765432000110"));

        const auto erro = CoroTest::executar(
            [](OrbeCloudApi *api) -> QCoro::Task<> {
                co_await api->post(QJsonObject(), kCaminhoValidar);
            }(&semRegistro),
            5s);
        QCOMPARE(textoDoErro(erro), QStringLiteral("Vinculação não configurada"));
        // The count is still 1 from the request above: the client without a record sent nothing.
        QCOMPARE(m_servidor->requisicoes().size(), 1);
    }

    // Only a record that names a local server with both host and port leaves the cloud.
    void semServidorLocalCompletoUsaANuvem_data() {
        QTest::addColumn<bool>("servidorLocal");
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<std::optional<QString>>("porta");
        using Opt = std::optional<QString>;
        // A port made of spaces is treated as missing, just like one that is not set.
        QTest::newRow("local com porta em branco")
            << true << Opt(QStringLiteral("127.0.0.1")) << Opt(QStringLiteral("  "));
        QTest::newRow("local sem porta") << true << Opt(QStringLiteral("127.0.0.1")) << Opt();
        QTest::newRow("local sem host") << true << Opt() << Opt(QStringLiteral("8080"));
        QTest::newRow("local com host vazio")
            << true << Opt(QString()) << Opt(QStringLiteral("8080"));
        // A complete address is not enough by itself: the record must also say that the server is
        // local.
        QTest::newRow("nao local com endereco")
            << false << Opt(QStringLiteral("127.0.0.1")) << Opt(QStringLiteral("8080"));
    }
    void semServidorLocalCompletoUsaANuvem() {
        QFETCH(bool, servidorLocal);
        QFETCH(std::optional<QString>, host);
        QFETCH(std::optional<QString>, porta);
        m_servidor->definirResposta(resposta(200, R"({"produtoPesado":{}})", "OK"));
        auto api = apiCom(vinculacao(QStringLiteral("1"), servidorLocal, host, porta));
        QVERIFY(CoroTest::resultado(api->get()));
        // The rows name an incomplete or unused address, so a request that reaches this server
        // shows that the cloud address was used.
        QCOMPARE(m_servidor->requisicoes().size(), 1);
        QCOMPARE(m_servidor->requisicoes().at(0).caminho,
                 QByteArray("/api/v1/QuiloraConfig/produto/"));
        QVERIFY(!OrbeCloudApi::baseUrlServidorLocal());
    }

    void requisicoesSobrepostasSobrevivemAInstancia() {
        // Sending each body back ties every result to its own request, and the 150 ms delay keeps
        // both in flight while the client is destroyed.
        m_servidor->definirManipulador([](const ServidorHttpTeste::Requisicao &req) {
            return ServidorHttpTeste::Resposta(200, "OK", req.corpo).comAtraso(150ms);
        });
        QList<std::optional<QJsonObject>> resultados;
        // Ownership of the client moves into the coroutine, which destroys it; the result list
        // stays here and must outlive the run.
        const auto erro = CoroTest::executar(
            duasRequisicoesSemInstancia(apiCom(vinculacao(QStringLiteral("1"))), &resultados));
        QVERIFY(!erro);
        QCOMPARE(resultados.size(), 2);
        // If the overlapping answers were mixed up, n would be swapped between the two results.
        QCOMPARE(resultados.at(0), std::optional(json(R"({"n":1})")));
        QCOMPARE(resultados.at(1), std::optional(json(R"({"n":2})")));
        QCOMPARE(m_servidor->requisicoes().size(), 2);
    }
};

// Runs on a QCoreApplication, without a graphical session. The .moc include has to follow the
// class, as the generated code needs its definition.
QTEST_GUILESS_MAIN(TstOrbeCloudApi)
#include "tst_orbe_cloud_api.moc"
