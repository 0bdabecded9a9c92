/*
 * Checks that the outcome of a connection test becomes the right message for the user, or none on
 * success. The rules are first tried on hand-made results without a network. After that the whole
 * request runs against a small local HTTP server that answers, delays, refuses with a status,
 * closes or stays silent. A helper turns the coroutine's exception into an optional text, so these
 * tests compare one value.
 */
#include "support/coro_test.h"
#include "support/servidor_http_teste.h"
#include "utils/connectivity_utils.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;
using Resultado = ConnectivityUtils::ResultadoRequisicao;
using OptString = std::optional<QString>;
// Needed to carry both types in QTest data columns. The aliases give the macro and the QFETCH
// lines one plain name for each type.
Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(Resultado)

namespace {

// Base text for connection failures. Some rows expect it alone, others with a colon and the
// technical detail after it.
const QString semConexao = QStringLiteral("Não foi possível se conectar com o servidor");

// Runs testarConexaoIp; the message of its ConexaoException, or none when it completed.
// Any other error fails the test.
OptString testar(const QString &url,
                 std::chrono::milliseconds limite = LimitesTempo::testeConexao) {
    // The failure comes back as an exception_ptr, which is null when the coroutine completed.
    // Rethrowing it below is the way to get at its type and message.
    const auto erro = CoroTest::executar(ConnectivityUtils::testarConexaoIp(url, limite));
    if (!erro) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(erro);
    } catch (const ConexaoException &e) {
        return e.message();
    } catch (...) {
        // qFail marks the running test as failed but does not leave the function, so a text that
        // matches no expected message is returned as well.
        QTest::qFail("unexpected error type", __FILE__, __LINE__);
        return QStringLiteral("<erro inesperado>");
    }
}

// Builds the result of a request by hand. Leaving out the status describes a request that ended
// before an HTTP status was received.
Resultado resultado(QNetworkReply::NetworkError erro, const QString &mensagem = {},
                    std::optional<int> status = std::nullopt, const QString &reason = {}) {
    return {erro, mensagem, status, reason};
}

} // namespace

class TstConnectivity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classificacao_data();
    void classificacao();
    void sucesso();
    void sucessoDepoisDeEsperar();
    void statusDeErro_data();
    void statusDeErro();
    void nadaEscutando();
    void servidorFechaSemResponder();
    void servidorEmSilencio();
};

// The rows fall into three groups: outcomes with an HTTP status, time-outs and known network
// failures with fixed texts, and remaining errors, which keep their own detail.
void TstConnectivity::classificacao_data() {
    QTest::addColumn<Resultado>("entrada");
    QTest::addColumn<OptString>("mensagem");
    using E = QNetworkReply::NetworkError;

    QTest::newRow("200") << resultado(E::NoError, {}, 200, "OK") << OptString();
    QTest::newRow("204") << resultado(E::NoError, {}, 204, "No Content") << OptString();
    // No error and no status counts as success, so a missing status alone must not be reported as
    // a failure.
    QTest::newRow("sem http (ex.: arquivo)") << resultado(E::NoError) << OptString();
    // The reason phrase from the server is shown, not the longer error text that the network
    // library makes from it.
    QTest::newRow("404") << resultado(E::ContentNotFoundError, "server replied: Not Found", 404,
                                      "Not Found")
                         << OptString("Not Found");
    QTest::newRow("503") << resultado(E::ServiceUnavailableError, "x", 503, "Service Unavailable")
                         << OptString("Service Unavailable");
    // The client reports no error here, yet 304 is outside the success range, so the status has to
    // be looked at by itself.
    QTest::newRow("304 sem erro do cliente")
        << resultado(E::NoError, {}, 304, "Not Modified") << OptString("Not Modified");
    // HTTP/2 sends no reason phrase. The number then serves as the message, so the user does not
    // get an empty text.
    QTest::newRow("status sem reason phrase (HTTP/2)")
        << resultado(E::InternalServerError, "x", 500) << OptString("500");
    QTest::newRow("tempo esgotado") << resultado(E::TimeoutError, "Socket operation timed out")
                                    << OptString("Tempo limite de conexão excedido.");
    QTest::newRow("proxy tempo esgotado")
        << resultado(E::ProxyTimeoutError, "x") << OptString("Tempo limite de conexão excedido.");
    QTest::newRow("recusada") << resultado(E::ConnectionRefusedError, "Connection refused")
                              << OptString(semConexao);
    QTest::newRow("host nao encontrado")
        << resultado(E::HostNotFoundError, "Host x not found") << OptString(semConexao);
    QTest::newRow("fechada") << resultado(E::RemoteHostClosedError, "Connection closed")
                             << OptString(semConexao);
    QTest::newRow("host inalcancavel")
        << resultado(E::UnknownNetworkError, "Host unreachable") << OptString(semConexao);
    // Has the same error code as the row above; just the error text separates an unreachable host
    // from an unreachable network, and the two lead to different messages.
    QTest::newRow("rede inalcancavel") << resultado(E::UnknownNetworkError, "Network unreachable")
                                       << OptString("Conexão com a internet indisponível.");
    QTest::newRow("rede caiu") << resultado(E::TemporaryNetworkFailureError, "x")
                               << OptString("Conexão com a internet indisponível.");
    // Errors without a text of their own keep the technical detail after the base message, so a
    // certificate problem can still be told from a cancelled request.
    QTest::newRow("ssl") << resultado(E::SslHandshakeFailedError, "SSL handshake failed")
                         << OptString(semConexao + ": SSL handshake failed");
    QTest::newRow("cancelada") << resultado(E::OperationCanceledError, "Operation canceled")
                               << OptString(semConexao + ": Operation canceled");
    QTest::newRow("protocolo desconhecido")
        << resultado(E::ProtocolUnknownError, "Protocol \"ftp\" is unknown")
        << OptString(semConexao + ": Protocol \"ftp\" is unknown");
    // The body broke off after a success status: the connection failure counts.
    QTest::newRow("200 interrompido")
        << resultado(E::RemoteHostClosedError, "Connection closed", 200, "OK")
        << OptString(semConexao);
}

void TstConnectivity::classificacao() {
    QFETCH(Resultado, entrada);
    QFETCH(OptString, mensagem);
    // Calls the mapping directly, with no server or event loop involved, so a failure here points
    // at the rules and not at the network.
    QCOMPARE(ConnectivityUtils::mensagemDeFalha(entrada), mensagem);
}

void TstConnectivity::sucesso() {
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    // The address has a path and a query, and the checks below make sure that both reach the
    // server unchanged.
    QCOMPARE(testar(servidor.url(QStringLiteral("/status?x=1")).toString()), OptString());
    // One successful test must cost the server a single request.
    QCOMPARE(servidor.requisicoes().size(), 1);
    QCOMPARE(servidor.requisicoes().at(0).metodo, QByteArray("GET"));
    QCOMPARE(servidor.requisicoes().at(0).caminho, QByteArray("/status?x=1"));
    // The port belongs in the Host header because the test server does not listen on the default
    // HTTP port.
    QCOMPARE(servidor.requisicoes().at(0).header("Host"),
             QByteArray("127.0.0.1:") + QByteArray::number(servidor.porta()));
}

void TstConnectivity::sucessoDepoisDeEsperar() {
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    // The answer is held back for 300 ms, so success after at least that time proves that the test
    // waits for the HTTP reply and not just for the connection.
    servidor.definirResposta(ServidorHttpTeste::Resposta(204, "No Content").comAtraso(300ms));
    QElapsedTimer relogio;
    relogio.start();
    QCOMPARE(testar(servidor.url().toString()), OptString());
    QVERIFY(relogio.elapsed() >= 300);
}

void TstConnectivity::statusDeErro_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("404") << 404 << QByteArray("Not Found");
    // A phrase that is not the standard one for 500 shows that the message comes from the server's
    // status line and not from a built-in table.
    QTest::newRow("500 com texto proprio") << 500 << QByteArray("Falha Interna do Servidor");
    QTest::newRow("401") << 401 << QByteArray("Unauthorized");
}

void TstConnectivity::statusDeErro() {
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    // The body is sent to show that it has no part in the message; the reason phrase alone is
    // expected.
    servidor.definirResposta(ServidorHttpTeste::Resposta(status, reason, "{\"erro\":1}"));
    QCOMPARE(testar(servidor.url().toString()), OptString(QString::fromUtf8(reason)));
}

void TstConnectivity::nadaEscutando() {
    quint16 porta = 0;
    {
        // Listening on port 0 lets the system pick a free port. The block then closes the server,
        // so the address points at a port where nothing should be listening and the connection is
        // refused.
        QTcpServer livre;
        QVERIFY(livre.listen(QHostAddress::LocalHost, 0));
        porta = livre.serverPort();
    }
    QCOMPARE(testar(QStringLiteral("http://127.0.0.1:%1/").arg(porta)), OptString(semConexao));
}

void TstConnectivity::servidorFechaSemResponder() {
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    servidor.definirResposta(ServidorHttpTeste::Resposta().semResponder());
    QCOMPARE(testar(servidor.url().toString()), OptString(semConexao));
    // Shows that the server did get the request before it closed, which sets this case apart from
    // a refused connection. The exact count is left open.
    QVERIFY(!servidor.requisicoes().isEmpty());
}

// A server that takes the request and never answers: the test ends at its limit with the
// time-out text. The limit is a parameter; the production value stays within 30 s.
void TstConnectivity::servidorEmSilencio() {
    // testar() uses this value when no limit is passed, so the other network tests run under the
    // production limit.
    QVERIFY(LimitesTempo::testeConexao <= 30s);
    ServidorHttpTeste servidor;
    QVERIFY(servidor.escutando());
    servidor.definirResposta(ServidorHttpTeste::Resposta().emSilencio());
    QElapsedTimer relogio;
    relogio.start();
    QCOMPARE(testar(servidor.url().toString(), 400ms),
             OptString(QStringLiteral("Tempo limite de conexão excedido.")));
    const qint64 decorrido = relogio.elapsed();
    // With a limit of 400 ms, 380 allows for timer rounding. The wide upper bound tolerates a slow
    // machine while still failing if the wait runs on well past the limit.
    QVERIFY2(decorrido >= 380 && decorrido < 5000, qPrintable(QString::number(decorrido)));
    QCOMPARE(servidor.requisicoes().size(), 1);
}

// A QCoreApplication is enough here: the requests need an event loop but no window.
QTEST_GUILESS_MAIN(TstConnectivity)
#include "tst_connectivity.moc"
