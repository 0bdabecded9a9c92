/*
 * Feeds one service a chain of pairing records and checks, by counting the requests on three test
 * HTTP servers, which server OrbeCloudApi then calls. The local address is static state that
 * outlives each api object, so the steps depend on their order: every step starts from the address
 * the one before it left. The counts are never reset, so an unchanged number shows that a server
 * was not called.
 */
#include "support/apoio_orbe.h"

#include "backends/orbe_cloud_api.h"
#include "support/coro_test.h"

#include <QtTest>

using namespace ApoioOrbe;

// A pairing record that names a server on the restaurant's network sends every request there,
// from then on for the whole process.
class TstOrbeServidorLocal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enderecoDoServidorLocalValeParaOProcesso() {
        PastaDadosTemporaria dir;
        QVERIFY(dir.isValid());
        ServidorHttpTeste nuvem;
        ServidorHttpTeste local;
        ServidorHttpTeste outroLocal;
        QVERIFY(nuvem.escutando() && local.escutando() && outroLocal.escutando());
        configurarNuvem(nuvem.url(QStringLiteral("/api")).toString());
        const QByteArray produto = R"({"produtoPesado":{"descricao":"Local"}})";
        local.definirResposta(resposta(200, produto, "OK"));
        outroLocal.definirResposta(resposta(200, produto, "OK"));
        nuvem.definirResposta(resposta(200, produto, "OK"));
        // This holds only while nothing earlier in the process has set a local address, so it has
        // to stay ahead of the steps that save a local record.
        QVERIFY(!OrbeCloudApi::baseUrlServidorLocal());

        // Before any local record: the cloud.
        auto service = salvar(vinculacao(QStringLiteral("1")));
        QVERIFY(CoroTest::resultado(OrbeCloudApi(service).get()));
        QCOMPARE(nuvem.requisicoes().size(), 1);

        // A record with servidorLocal, host and port.
        auto registroLocal =
            vinculacao(QStringLiteral("123.456.789-09"), true, QStringLiteral("127.0.0.1"),
                       QString::number(local.porta()));
        // The old record goes before the new one is saved, and the api object is built after both.
        // The later steps swap records in the same order.
        apagarVinculacao(*service);
        service->saveOrUpdate(registroLocal);
        const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(local.porta());
        OrbeCloudApi apiLocal(service);
        QCOMPARE(OrbeCloudApi::baseUrlServidorLocal(), std::optional(base));
        QCOMPARE(apiLocal.baseUrl(), base + QStringLiteral("/v1"));
        QVERIFY(CoroTest::resultado(apiLocal.get()));
        const auto resultado = CoroTest::resultado(apiLocal.post(
            json(R"({"idVinculacao":"x"})"), QStringLiteral("/QuiloraVinculacao/Validar")));
        QVERIFY(resultado && resultado->has_value());
        QCOMPARE(local.requisicoes().size(), 2);
        QCOMPARE(local.requisicoes().at(0).caminho, QByteArray("/api/v1/QuiloraConfig/produto/"));
        QCOMPARE(local.requisicoes().at(1).caminho,
                 QByteArray("/api/v1/QuiloraVinculacao/Validar"));
        for (const auto &req : local.requisicoes()) {
            QCOMPARE(req.header("Chave"), kChaveApi.toUtf8());
            // The record holds 123.456.789-09, but the header must carry the digits alone, on the
            // get and on the post.
            QCOMPARE(req.header("CPFCNPJ"), QByteArray("12345678909"));
        }
        QCOMPARE(nuvem.requisicoes().size(), 1);

        // Later instances built from a record without a local server keep the local address.
        apagarVinculacao(*service);
        auto registroNuvem = vinculacao(QStringLiteral("1"));
        service->saveOrUpdate(registroNuvem);
        OrbeCloudApi depois(service);
        QCOMPARE(depois.baseUrl(), base + QStringLiteral("/v1"));
        QVERIFY(CoroTest::resultado(depois.get()));
        // Two requests from the step before plus this get.
        QCOMPARE(local.requisicoes().size(), 3);
        QCOMPARE(nuvem.requisicoes().size(), 1);

        // A record with a blank port does not clear it either.
        apagarVinculacao(*service);
        auto semPorta =
            vinculacao(QStringLiteral("1"), true, QStringLiteral("127.0.0.1"), QStringLiteral(""));
        service->saveOrUpdate(semPorta);
        // Only the address is read here and no request is sent, so the count of 3 still stands at
        // the end.
        QCOMPARE(OrbeCloudApi(service).baseUrl(), base + QStringLiteral("/v1"));

        // Another local record replaces the address.
        apagarVinculacao(*service);
        auto outro = vinculacao(QStringLiteral("1"), true, QStringLiteral("127.0.0.1"),
                                QString::number(outroLocal.porta()));
        service->saveOrUpdate(outro);
        OrbeCloudApi apiOutro(service);
        QVERIFY(CoroTest::resultado(apiOutro.get()));
        QCOMPARE(outroLocal.requisicoes().size(), 1);
        QCOMPARE(OrbeCloudApi::baseUrlServidorLocal(),
                 std::optional(QStringLiteral("http://127.0.0.1:%1/api").arg(outroLocal.porta())));
        // After the switch the first local server gets nothing more, and the cloud still has just
        // its request from the first step.
        QCOMPARE(local.requisicoes().size(), 3);
        QCOMPARE(nuvem.requisicoes().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstOrbeServidorLocal)
#include "tst_orbe_servidor_local.moc"
